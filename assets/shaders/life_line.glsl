// Life lines: one strip per line in story coordinates (x in widths, y in periods), placed on screen
// by the camera uniforms, so moving the camera never touches the mesh.
uniform vec2 view_size;
uniform float intensity;
uniform bool light_theme;
uniform float line_width;
uniform float glow_radius;
uniform float area_left;
uniform float area_width;
uniform float head_y;
uniform float pixels_per_progress;
uniform float current_progress;
uniform float camera_progress;
uniform float opacity;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 position;        // story point of the path sample
layout(location = 1) in vec3 slope_join_fade; // dx per unit of y; where an external line joins; 1 - continuation opacity
layout(location = 2) in vec4 color_side;      // line colour; (side + 2 + 8 where the strip keeps its full reach) / 255

out float v_across;
out float v_story_y;
out vec4 v_color;
out float v_fade;

void main() {
    vec2 centre = vec2(area_left + position.x * area_width,
                       head_y + (camera_progress - position.y) * pixels_per_progress);
    float code = floor(color_side.a * 255.0 + 0.5);
    bool full = code > 7.5;
    float side = code - (full ? 8.0 : 0.0) - 2.0;
    vec2 tangent = normalize(vec2(slope_join_fade.x * area_width, -pixels_per_progress));
    vec2 normal = vec2(-tangent.y, tangent.x);
    // Beyond the glow's radius and the core's soft edge a fragment writes black at night (under a
    // maximum blend) and white on paper (under a minimum one), which changes nothing on a frame whose
    // alpha is 1 everywhere. So the strip reaches half a pixel past that, except at sections that keep
    // the whole width plus a pixel (`full`: where the strip bends so tightly that its quads nearly
    // fold, or the shorter reach would move what they draw). A round join's disc, whose glow is
    // measured radially, shrinks without moving anything.
    float reach = full ? line_width * 0.5 + glow_radius + 1.0 : max(glow_radius, line_width * 0.5 + 0.45) + 0.5;
    float along = clamp(side, -1.0, 1.0);
    vec2 point = centre + normal * along * reach;
    // A round join's rim lies a full reach from its centre in every direction; its glow is measured
    // radially, and it is cut off at the moment where its own points stand.
    bool rim = abs(side) > 1.5;
    v_across = rim ? reach : along * reach;
    v_story_y = rim ? camera_progress - (point.y - head_y) / pixels_per_progress : position.y;
    v_color = vec4(color_side.rgb, slope_join_fade.y);
    v_fade = slope_join_fade.z;
    gl_Position = vec4(point.x / view_size.x * 2.0 - 1.0, 1.0 - point.y / view_size.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT_SHADER
in float v_across;
in float v_story_y;
in vec4 v_color;
in float v_fade;

layout(location = 0) out vec4 frag_color;

void main() {
    // Nothing above the moment being drawn; a one-pixel soft tip under the head.
    float above = (v_story_y - current_progress) * pixels_per_progress;
    float shown = 1.0 - smoothstep(-0.6, 0.6, above);

    // Below the day it joins the story an external line is only a faint trace.
    float join = v_color.a;
    float joined = join > 0.0 ? mix(0.3, 1.0, smoothstep(join - 0.012, join, v_story_y)) : 1.0;

    // The continuation after a death thins and fades out.
    float living = 1.0 - v_fade;
    float strength = shown * joined * living * living * opacity;
    if (strength <= 0.001) discard;

    float d = abs(v_across);
    float half_core = line_width * 0.5 * mix(1.0, 0.55, v_fade);
    float core = 1.0 - smoothstep(half_core - 0.45, half_core + 0.45, d);
    float g = d / max(glow_radius, 0.001);
    float glow = exp(-g * g * 2.6) * (1.0 - smoothstep(0.75, 1.0, g));
    vec3 colour = v_color.rgb;

    if (light_theme) {
        // Ink on paper: a darker core with a soft wash of the line's colour. Drawn with a minimum
        // blend, so crossings and the strip's own overlaps never darken twice.
        vec3 ink = colour * 0.78;
        float wash = glow * 0.22 * intensity * strength;
        vec3 washed = mix(vec3(1.0), colour, clamp(wash, 0.0, 1.0));
        vec3 result = mix(washed, ink, core * strength);
        frag_color = vec4(result, 1.0);
    } else {
        // Light on the night sky: a hot core and a glow, drawn with a maximum blend.
        vec3 hot = mix(colour, vec3(1.0), 0.35 * core);
        float halo = glow * 0.62 * intensity;
        vec3 result = hot * core + colour * halo * (1.0 - core);
        frag_color = vec4(result * strength, 1.0);
    }
}
#endif
