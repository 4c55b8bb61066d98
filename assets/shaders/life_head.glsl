// Heads: a glowing point at the current end of every living line.
uniform vec2 view_size;
uniform float intensity;
uniform bool light_theme;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 corner;
layout(location = 2) in vec4 color;

out vec2 v_corner;
out vec4 v_color;
flat out float v_crowd;

void main() {
    // A crowded head's corner comes scaled by 1 + how crowded it is (0..1); a lone head's is plain.
    float scale = abs(corner.x);
    v_corner = corner / scale;
    v_crowd = scale - 1.0;
    v_color = color;
    gl_Position = vec4(position.x / view_size.x * 2.0 - 1.0, 1.0 - position.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 v_corner;
in vec4 v_color;
flat in float v_crowd;

layout(location = 0) out vec4 frag_color;

void main() {
    float d = length(v_corner);
    if (d >= 1.0) discard;
    float edge = 1.0 - smoothstep(0.6, 1.0, d);
    float core = 1.0 - smoothstep(0.22, 0.3, d);
    float glow = exp(-d * d * 4.5) * edge;
    float alpha = v_color.a;
    vec3 colour = v_color.rgb;
    if (light_theme) {
        // A dot of ink with a pale rim and a soft coloured shadow.
        float rim = (1.0 - smoothstep(0.3, 0.38, d)) - core;
        float halo = glow * 0.34 * intensity * (1.0 - core - rim);
        // In a crowd the pale rims and soft shadows of neighbours run together: they give way.
        if (v_crowd > 0.0) {
            rim *= 1.0 - v_crowd;
            halo *= 1.0 - 0.85 * v_crowd;
        }
        float cover = clamp(core + rim * 0.9 + halo, 0.0, 1.0);
        vec3 c = core * colour * 0.75 + rim * 0.9 * vec3(1.0) + halo * colour;
        frag_color = vec4(c, cover) * alpha;
    } else {
        // A white-hot centre inside a coloured glow that adds light. In a crowd the glows of neighbours
        // add up and the white centres join into one bar: there a head keeps its own colour, and its
        // glow and spark give way.
        float spark = exp(-d * d * 40.0);
        if (v_crowd > 0.0) {
            float lone = 1.0 - v_crowd;
            vec3 c = mix(colour, vec3(1.0), 0.6 * lone * lone) * core +
                     colour * glow * 0.85 * intensity * (1.0 - core) * (1.0 - 0.85 * v_crowd) +
                     vec3(spark * 0.4 * lone * lone);
            frag_color = vec4(c * alpha, core * alpha * mix(0.7, 0.9, v_crowd));
        } else {
            vec3 c = mix(colour, vec3(1.0), 0.6) * core + colour * glow * 0.85 * intensity * (1.0 - core) + vec3(spark * 0.4);
            frag_color = vec4(c * alpha, core * alpha * 0.7);
        }
    }
}
#endif
