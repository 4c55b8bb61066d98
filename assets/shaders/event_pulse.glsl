// Event pulses: a ring that widens over the event's point and fades.
uniform vec2 view_size;
uniform bool light_theme;
uniform float layer_opacity;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 corner;
layout(location = 2) in vec4 color;

out vec2 v_corner;
out vec4 v_color;

void main() {
    v_corner = corner;
    v_color = color;
    gl_Position = vec4(position.x / view_size.x * 2.0 - 1.0, 1.0 - position.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 v_corner;
in vec4 v_color;

layout(location = 0) out vec4 frag_color;

void main() {
    float d = length(v_corner);
    if (d >= 1.0) discard;
    float ring_d = (d - 0.78) / 0.07;
    float ring = exp(-ring_d * ring_d);
    float wide = (d - 0.74) / 0.2;
    float aura = exp(-wide * wide) * 0.45;
    float fill = (1.0 - smoothstep(0.0, 0.8, d)) * 0.16;
    float edge = 1.0 - smoothstep(0.9, 1.0, d);
    float shape = (ring + aura + fill) * edge;
    float alpha = v_color.a * layer_opacity;
    vec3 colour = v_color.rgb;
    if (light_theme) {
        float cover = clamp(shape * 0.75, 0.0, 1.0) * alpha;
        frag_color = vec4(colour * 0.8 * cover, cover);
    } else {
        vec3 c = mix(colour, vec3(1.0), 0.25 * ring) * shape;
        frag_color = vec4(c * alpha, 0.0);
    }
}
#endif
