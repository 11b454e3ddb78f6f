#version 330 core
// NV12 to RGB: luma from texture unit 0 (one channel), Cb and Cr from unit 1 (two channels).
// The conversion block is 64 bytes (std140): three columns of the matrix, then the offset. A
// program built with ZO_CONVERT_MATRIX and ZO_CONVERT_OFFSET defined has them as constants instead.
in vec2 vTextureCoordinate;
out vec4 fragColor;

uniform sampler2D textureY;
uniform sampler2D textureUV;
#ifdef ZO_CONVERT_MATRIX
const mat3 matrix = ZO_CONVERT_MATRIX;
const vec3 offset = ZO_CONVERT_OFFSET;
#else
layout(std140) uniform ConvertMatrix {
  mat3 matrix;
  vec3 offset;
};
#endif

void main() {
  vec3 yuv = vec3(texture(textureY, vTextureCoordinate).r,
                  texture(textureUV, vTextureCoordinate).rg);
  fragColor = vec4(matrix * (yuv + offset), 1.0);
}
