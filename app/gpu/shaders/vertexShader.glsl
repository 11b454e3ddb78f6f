#version 330 core
// The pane's quad: clip-space position and texture coordinate (texture row 0 at the top).
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 textureCoordinate;
out vec2 vTextureCoordinate;

void main() {
  gl_Position = position;
  vTextureCoordinate = textureCoordinate;
}
