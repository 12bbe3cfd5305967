// Fire balls: the heat of each point picks its colour from the gradient.
#version 120
uniform sampler2D tExplosion;
uniform float time;
varying float heat;
void main() {
    vec4 colour = texture2D(tExplosion, vec2(heat, 0.5));
    gl_FragColor = vec4(colour.rgb, colour.a * heat);
}
