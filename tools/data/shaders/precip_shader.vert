// Rain and snow around the camera. One source serves both: the effect deletes
// the marker comment of its kind, so the line behind it becomes live code.
#version 120
uniform vec3 viewpos;
uniform vec3 min_bound;
uniform vec3 max_bound;
uniform float time;
varying float fade;
void main() {
    vec4 p = gl_Vertex;
    float pointSize = 1.0;
    //#SNOW_SPECIFIC# p.x += 0.3 * sin(time * 1.7 + p.z * 0.5); pointSize = 2.5;
    //#RAIN_SPECIFIC# pointSize = 1.0;
    vec4 eye = gl_ModelViewMatrix * p;
    fade = clamp(1.0 - length(eye.xyz) / 176.0, 0.0, 1.0);
    gl_PointSize = pointSize;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
