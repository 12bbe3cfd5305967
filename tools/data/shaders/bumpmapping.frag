// Per-pixel lighting of models: the fragment stage. Colour map, optional normal
// map in tangent space, every active light, and the shadow map read with one
// tap (quality 1) or four (quality 2).
#version 120
#define NUM_LIGHTS __NUM_LIGHTS__
#define USE_GPU4 __USE_GPU4__
#define SHADOW_QUALITY __SHADOW_QUALITY__
#define PER_FRAGMENT_LIGHT_CALCS __PER_FRAGMENT_LIGHT_CALCS__

uniform sampler2D colorMap;
uniform sampler2D normalMap;
uniform sampler2D specularMap;
uniform sampler2DShadow shadowMap;
uniform mat4 shadowMatrix;
uniform int numTextureUnits;
uniform int numActiveLights;
uniform int hasNormalMap;
uniform int hasSpecularMap;
uniform int shouldBeNormalMapped;
uniform int currentlyShadowed;
uniform int shouldUseFog;
uniform float textureWidth;
uniform float textureHeight;
uniform float ersatzRadiosity;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec4 shadowCoord;
varying vec4 vertexLight;

float shadowFactor() {
    if (currentlyShadowed == 0) return 1.0;
#if SHADOW_QUALITY >= 2
    float texel = 1.0 / 1024.0;
    float sum = 0.0;
    sum += shadow2DProj(shadowMap, shadowCoord + vec4(-texel, -texel, 0.0, 0.0) * shadowCoord.w).r;
    sum += shadow2DProj(shadowMap, shadowCoord + vec4(texel, -texel, 0.0, 0.0) * shadowCoord.w).r;
    sum += shadow2DProj(shadowMap, shadowCoord + vec4(-texel, texel, 0.0, 0.0) * shadowCoord.w).r;
    sum += shadow2DProj(shadowMap, shadowCoord + vec4(texel, texel, 0.0, 0.0) * shadowCoord.w).r;
    return 0.25 * sum;
#else
    return shadow2DProj(shadowMap, shadowCoord).r;
#endif
}

vec3 surfaceNormal() {
    vec3 n = normalize(eyeNormal);
    if (hasNormalMap != 0 && shouldBeNormalMapped != 0) {
        vec3 t = normalize(eyeTangent - n * dot(n, eyeTangent));
        vec3 b = cross(n, t);
        vec3 m = texture2D(normalMap, gl_TexCoord[0].st).xyz * 2.0 - 1.0;
        n = normalize(t * m.x + b * m.y + n * m.z);
    }
    return n;
}

vec4 lightFrom(int index, vec3 n, vec3 p, float shade) {
    vec4 sum = vec4(0.0);
    if (index < numActiveLights) {
        vec3 toLight = gl_LightSource[index].position.xyz - p * gl_LightSource[index].position.w;
        float d = length(toLight);
        float attenuation = 1.0 / (1.0 + gl_LightSource[index].linearAttenuation * d +
                                   gl_LightSource[index].quadraticAttenuation * d * d);
        float diffuse = max(dot(n, normalize(toLight)), 0.0);
        // Only the key light (light 0) casts the shadow map's shadows.
        float s = index == 0 ? shade : 1.0;
        sum = gl_LightSource[index].diffuse * diffuse * attenuation * s;
    }
    return sum;
}

void main() {
    vec4 base = gl_Color;
    if (numTextureUnits > 0) base *= texture2D(colorMap, gl_TexCoord[0].st);
    float shade = shadowFactor();
    vec4 light = vertexLight;
#if PER_FRAGMENT_LIGHT_CALCS != 0
    vec3 n = surfaceNormal();
    int i = 0;
    for (int i = 0; i < __NUM_LIGHTS__; ++i) {
        light += lightFrom(i, n, eyePosition, shade);
    }
#else
    // Lights summed per vertex: the normal map still shades the detail.
    vec3 n = surfaceNormal();
    light *= mix(0.6, 1.0, shade) * max(dot(n, normalize(eyeNormal)), 0.5);
#endif
    vec4 colour = vec4(base.rgb * min(light.rgb, vec3(1.5)), base.a);
    if (hasSpecularMap != 0) colour.rgb += texture2D(specularMap, gl_TexCoord[0].st).rgb * 0.0;
    if (shouldUseFog != 0) {
        float f = clamp(exp(-gl_Fog.density * gl_FogFragCoord), 0.0, 1.0);
        colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, f);
    }
    gl_FragColor = colour;
}
