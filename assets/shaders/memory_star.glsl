// Memory stars: a four-ray star. The UV runs to 2 + formation across and 2 + ray scale up and down,
// so a star condenses as it forms and each person's rays have their own length.
uniform vec2 view_size;
uniform float intensity;
uniform bool light_theme;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 star_uv;
layout(location = 2) in vec4 color;

out vec2 v_uv;
out vec4 v_color;

void main() {
    v_uv = star_uv;
    v_color = color;
    gl_Position = vec4(position.x / view_size.x * 2.0 - 1.0, 1.0 - position.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 v_uv;
in vec4 v_color;

layout(location = 0) out vec4 frag_color;

void main() {
    vec2 p = abs(v_uv);
    float r = length(v_uv);
    float core = exp(-r * r * 14.0);
    float glow = exp(-r * r * 1.6) * 0.42;
    // Thin rays along both axes, tapering to nothing before the square's edge.
    float ray_x = exp(-p.y * p.y * 260.0) * pow(max(0.0, 1.0 - p.x / 2.0), 2.2);
    float ray_y = exp(-p.x * p.x * 260.0) * pow(max(0.0, 1.0 - p.y / 2.0), 2.2);
    float rays = (ray_x + ray_y) * 0.9;
    float fall = 1.0 - smoothstep(1.6, 2.0, r);
    float alpha = v_color.a;
    vec3 colour = v_color.rgb;
    if (light_theme) {
        float shape = clamp(core * 1.3 + rays * 1.1 + glow * 0.6 * intensity, 0.0, 1.0) * fall;
        vec3 ink = mix(colour * 0.6, vec3(0.45, 0.34, 0.14), 0.3);
        frag_color = vec4(ink * shape * alpha, shape * alpha);
    } else {
        vec3 white_hot = mix(colour, vec3(1.0), 0.7);
        vec3 c = white_hot * (core + rays) + colour * glow * intensity;
        frag_color = vec4(c * fall * alpha, core * fall * alpha * 0.5);
    }
}
#endif
