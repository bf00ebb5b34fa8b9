#version 460
// The field frame's floor for a pass that writes depth alone: a fragment program that does nothing,
// so the rasteriser's own depth stays.
void main() {}
