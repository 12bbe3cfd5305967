// Rain and snow: flakes are soft white dots, drops faint grey streaks.
#version 120
uniform float time;
varying float fade;
void main() {
    vec4 colour = gl_Color;
    //#SNOW_SPECIFIC# colour = vec4(0.95, 0.95, 1.0, 0.8);
    //#RAIN_SPECIFIC# colour = vec4(0.7, 0.72, 0.78, 0.35);
    gl_FragColor = vec4(colour.rgb, colour.a * fade);
}
