// Sky stars: one 10 x 10 square per star (instanced). A disc of the star's radius, a halo for the
// brighter classes and, for some, a slow twinkle. Sky units are output pixels, twice the logical units.
uniform vec2 view_size;
uniform vec2 sky_offset;
uniform float playback_seconds;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 corner;  // per vertex: the square's corner, -1..1
layout(location = 1) in vec2 centre;  // per star: logical centre
layout(location = 2) in vec4 tint;    // per star: colour, alpha = twinkle amplitude
layout(location = 3) in vec4 extra;   // per star: radius, halo, period, phase

out vec2 v_local;
out vec4 v_tint;
out vec4 v_extra;

void main() {
    // A star without a halo lights only a few pixels of its square: shade just that part.
    float shown = max(extra.x, 0.8);
    float reach = extra.y > 0.0 ? 5.0 : min(5.0, shown + 1.0);
    vec2 point = centre + sky_offset + corner * reach;
    v_local = corner * reach * 2.0;  // in sky units from the centre
    v_tint = tint;
    v_extra = extra;
    gl_Position = vec4(point.x / view_size.x * 2.0 - 1.0, 1.0 - point.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 v_local;
in vec4 v_tint;
in vec4 v_extra;

layout(location = 0) out vec4 frag_color;

void main() {
    float d = length(v_local);
    float radius = v_extra.x;
    float halo = v_extra.y;
    float period = v_extra.z;
    // Stars smaller than a pixel keep a pixel-sized disc and give up brightness instead.
    float shown = max(radius, 0.8);
    float dim = radius / shown;
    float disc = (1.0 - smoothstep(shown - 0.6, shown + 0.6, d)) * (0.55 + 0.45 * dim);
    float core = exp(-d * d / (shown * shown * 0.5));
    float h = d / (shown * 2.6 + 3.0);
    float aura = halo * exp(-h * h * 2.0) * 3.4;
    float edge = 1.0 - smoothstep(7.0, 10.0, d);
    float twinkle = 1.0;
    if (period > 0.0) twinkle = 1.0 + v_tint.a * sin(6.2831853 * playback_seconds / period + v_extra.w);
    float light = (disc * 0.8 + core * 0.9 + aura) * edge * twinkle;
    frag_color = vec4(v_tint.rgb * light * 1.6, 0.0);
}
#endif
