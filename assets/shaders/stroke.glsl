// Thin strokes: each pixel is covered by the share of its square that the stroke's rectangle covers.
// Per axis that is the overlap of the pixel's extent [c - 0.5, c + 0.5] with [-h, h]; the product of
// both axes is exact for axis-aligned strokes.
uniform vec2 view_size;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 local;
layout(location = 2) in vec2 half_size;
layout(location = 3) in vec4 color;
out vec2 v_local;
out vec2 v_half;
out vec4 v_color;
void main() {
    v_local = local;
    v_half = half_size;
    v_color = color;
    gl_Position = vec4(position.x / view_size.x * 2.0 - 1.0, 1.0 - position.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT_SHADER
in vec2 v_local;
in vec2 v_half;
in vec4 v_color;
layout(location = 0) out vec4 frag_color;
float overlap(float c, float h) {
    return clamp(min(c + 0.5, h) - max(c - 0.5, -h), 0.0, 1.0);
}
void main() {
    float cover = overlap(v_local.x, v_half.x) * overlap(v_local.y, v_half.y);
    if (cover <= 0.0) discard;
    frag_color = v_color * cover;
}
#endif
