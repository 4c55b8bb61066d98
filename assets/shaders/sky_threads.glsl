// Constellation threads: a strip three sky units wide, brightest along its middle.
uniform vec2 view_size;
uniform vec2 sky_offset;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 across;
layout(location = 2) in vec4 color;

out float v_across;
out vec4 v_color;

void main() {
    vec2 point = position + sky_offset;
    v_across = across.y;
    v_color = color;
    gl_Position = vec4(point.x / view_size.x * 2.0 - 1.0, 1.0 - point.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in float v_across;
in vec4 v_color;

layout(location = 0) out vec4 frag_color;

void main() {
    float t = abs(v_across) / 1.5;
    float shape = exp(-t * t * 2.2) * (1.0 - smoothstep(0.8, 1.0, t));
    frag_color = vec4(v_color.rgb * shape * 0.8, 0.0);
}
#endif
