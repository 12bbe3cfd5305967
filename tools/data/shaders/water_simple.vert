// Water surface: passes the world position and the projected position on for
// the reflection, refraction and depth lookups.
#version 120
uniform vec3 viewpos;
uniform vec3 lightpos;
uniform float time;
uniform float time2;
uniform vec2 water_direction;
uniform float water_speed;
varying vec3 worldPosition;
varying vec4 clipPosition;
varying vec2 rippleCoord;
varying vec2 rippleCoord2;
void main() {
    worldPosition = gl_Vertex.xyz;
    vec2 flow = water_direction * water_speed;
    rippleCoord = gl_MultiTexCoord0.st + flow * time;
    rippleCoord2 = gl_MultiTexCoord0.st * 1.7 - flow * time2;
    clipPosition = ftransform();
    gl_Position = clipPosition;
}
