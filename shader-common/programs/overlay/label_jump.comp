#version 460
// overlay: label_jump. Not dispatched: its step is done inside label_sum, which saves the layout a
// dispatch and a barrier. The entry point stays so that the module and the pass's pipeline table
// keep every kernel of the overlay in its place.
layout(local_size_x = 64) in;

void main() {}
