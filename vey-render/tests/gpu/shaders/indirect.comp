#version 450
// Writes the arguments of one indirect draw: three vertices from the given first vertex.
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer Args { uint vertex_count, instance_count, first_vertex, first_instance; };
layout(std430, set = 0, binding = 1) readonly buffer Choice { uint first; };

void main() {
  vertex_count = 3u;
  instance_count = 1u;
  first_vertex = first;
  first_instance = 0u;
}
