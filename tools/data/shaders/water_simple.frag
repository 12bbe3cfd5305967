// Water surface: rippled normal from two scrolling samples of the normal map,
// reflection and refraction mixed by the Fresnel term, depth tint and a
// specular glint of the light.
#version 120
uniform sampler2D water_normalmap;
uniform sampler2D water_dudvmap;
uniform sampler2D water_reflection;
uniform sampler2D water_refraction;
uniform sampler2D water_depthmap;
uniform vec3 viewpos;
uniform vec3 lightpos;
uniform vec4 watercolor;
uniform float waterdepth;
uniform vec4 skycolor;
uniform float light_power;
uniform float specular_exponent;
uniform vec4 reflection_color;
uniform vec4 refraction_color;
uniform vec4 depth_color;
uniform float overcast_fraction;
varying vec3 worldPosition;
varying vec4 clipPosition;
varying vec2 rippleCoord;
varying vec2 rippleCoord2;
void main() {
    vec2 dudv = texture2D(water_dudvmap, rippleCoord).rg * 2.0 - 1.0;
    vec3 n = normalize(texture2D(water_normalmap, rippleCoord).rgb + texture2D(water_normalmap, rippleCoord2).rgb - 1.0);
    vec2 screen = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    vec2 offset = dudv * 0.02;
    vec4 reflection = texture2D(water_reflection, screen + offset) * reflection_color;
    vec4 refraction = texture2D(water_refraction, screen - offset) * refraction_color;
    float depth = texture2D(water_depthmap, screen).r * waterdepth;
    refraction = mix(refraction, depth_color, clamp(depth, 0.0, 1.0));
    vec3 toEye = normalize(viewpos - worldPosition);
    float fresnel = pow(1.0 - max(dot(toEye, vec3(0.0, 0.0, 1.0)), 0.0), 2.0);
    vec4 colour = mix(refraction, mix(reflection, skycolor, overcast_fraction), fresnel) * watercolor;
    vec3 toLight = normalize(lightpos - worldPosition);
    float glint = pow(max(dot(reflect(-toLight, n), toEye), 0.0), specular_exponent) * light_power;
    gl_FragColor = vec4(colour.rgb + vec3(glint * (1.0 - overcast_fraction)), 1.0);
}
