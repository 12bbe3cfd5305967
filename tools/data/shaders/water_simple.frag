// Water surface: a rippled normal from two drifting samples of the normal map,
// bent by the distortion map; the deep colour mixed with the reflected sky by
// the Fresnel term, dimmed at night and under cloud, and a glint of the sun or
// moon that clouds take away. The reflection, refraction and depth samplers are
// declared for drivers that are given such textures; this source does not need
// them.
#version 120
uniform sampler2D water_normalmap;
uniform sampler2D water_dudvmap;
uniform sampler2D water_reflection;
uniform sampler2D water_refraction;
uniform sampler2D water_depthmap;
uniform vec4 viewpos;
uniform vec4 lightpos;
uniform vec4 watercolor;
uniform vec4 waterdepth;
uniform vec4 skycolor;
uniform float light_power;
uniform float specular_exponent;
uniform vec4 reflection_color;
uniform vec4 refraction_color;
uniform vec4 depth_color;
uniform float overcast_fraction;
varying vec3 worldPosition;
varying vec2 rippleCoord;
varying vec2 rippleCoord2;
void main() {
    vec2 bend = (texture2D(water_dudvmap, rippleCoord * 0.5).rg * 2.0 - 1.0) * 0.03;
    vec3 n1 = texture2D(water_normalmap, rippleCoord + bend).rgb * 2.0 - 1.0;
    vec3 n2 = texture2D(water_normalmap, rippleCoord2 - bend).rgb * 2.0 - 1.0;
    vec3 n = normalize(vec3((n1.xy + n2.xy) * 0.35, n1.z + n2.z));
    vec3 toEyeRaw = viewpos.xyz - worldPosition;
    vec3 toEye = length(toEyeRaw) > 0.001 ? normalize(toEyeRaw) : vec3(0.0, 0.0, 1.0);
    float fresnel = 0.2 + 0.8 * pow(1.0 - max(dot(toEye, n), 0.0), 3.0);
    vec3 deep = mix(refraction_color.rgb, depth_color.rgb, 0.3 * clamp(waterdepth.r, 0.0, 1.0));
    vec3 sky = reflection_color.rgb + skycolor.rgb;
    vec3 colour = mix(deep, sky, fresnel) * watercolor.rgb * 1.9;
    float lit = clamp(light_power, 0.0, 1.0);
    colour *= (0.3 + 0.7 * lit) * (0.6 + 0.4 * overcast_fraction);
    vec3 toLightRaw = lightpos.xyz - worldPosition;
    float glint = 0.0;
    if (length(lightpos.xyz) > 0.001) {
        vec3 toLight = normalize(toLightRaw);
        glint = pow(max(dot(reflect(-toLight, n), toEye), 0.0), specular_exponent * 8.0) * lit;
        glint *= max(overcast_fraction * 2.0 - 1.0, 0.0);
    }
    gl_FragColor = vec4(colour + vec3(glint * 0.8), 1.0);
}
