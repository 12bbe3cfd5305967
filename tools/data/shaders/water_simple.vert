// Water surface: passes the world position on, with two ripple coordinates that
// drift along the water's direction at different paces and scales.
#version 120
uniform vec4 viewpos;
uniform vec4 lightpos;
uniform float time;
uniform float time2;
uniform vec4 water_direction;
uniform float water_speed;
varying vec3 worldPosition;
varying vec2 rippleCoord;
varying vec2 rippleCoord2;
void main() {
    worldPosition = gl_Vertex.xyz;
    // The texture coordinates run 1 per 512 m; the ripples repeat every 12.8 m.
    vec2 flow = water_direction.xy * water_speed * 20.0;
    rippleCoord = gl_MultiTexCoord0.st * 40.0 + flow * time;
    rippleCoord2 = gl_MultiTexCoord0.st * 67.0 - flow * time2 * 3.0;
    gl_Position = ftransform();
}
