// Per-pixel lighting of models: the vertex stage. Passes the eye-space
// position, the normal and the tangent frame on; with light calculations per
// vertex it also sums the lights here.
#version 120
#define NUM_LIGHTS __NUM_LIGHTS__
#define USE_GPU4 __USE_GPU4__
#define SHADOW_QUALITY __SHADOW_QUALITY__
#define PER_FRAGMENT_LIGHT_CALCS __PER_FRAGMENT_LIGHT_CALCS__

attribute vec3 Tangent;

uniform mat4 modelMatrix;   // shadow texture matrix: bias x light x inverse camera view
uniform int numActiveLights;
uniform int shouldBeNormalMapped;
uniform float ersatzRadiosity;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 eyeTangent;
varying vec4 shadowCoord;
varying vec4 vertexLight;

vec4 lightFrom(int index, vec3 n, vec3 p) {
    vec4 sum = vec4(0.0);
    if (index < numActiveLights) {
        vec3 toLight = gl_LightSource[index].position.xyz - p * gl_LightSource[index].position.w;
        float d = length(toLight);
        float attenuation = 1.0 / (1.0 + gl_LightSource[index].linearAttenuation * d +
                                   gl_LightSource[index].quadraticAttenuation * d * d);
        float diffuse = max(dot(n, normalize(toLight)), 0.0);
        sum = gl_LightSource[index].diffuse * diffuse * attenuation;
    }
    return sum;
}

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = normalize(gl_NormalMatrix * gl_Normal);
    eyeTangent = normalize(gl_NormalMatrix * Tangent);
    shadowCoord = modelMatrix * eye;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_FogFragCoord = length(eye.xyz);
    vertexLight = gl_LightModel.ambient + vec4(ersatzRadiosity);
#if PER_FRAGMENT_LIGHT_CALCS == 0
    int i = 0;
    for (int i = 0; i < __NUM_LIGHTS__; ++i) {
        vertexLight += lightFrom(i, eyeNormal, eyePosition);
    }
#endif
    gl_Position = ftransform();
}
