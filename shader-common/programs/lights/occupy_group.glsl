// Group 1 "lights occupy": the tile words.
layout(std430, set = 1, binding = 0) buffer TileWords { uint tile_words[]; };
