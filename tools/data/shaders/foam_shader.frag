// Foam on water: the foam texture tinted and faded out over its life.
#version 120
uniform sampler2D tex;
uniform vec4 foam_color;
uniform float lifetime;
void main() {
    vec4 t = texture2D(tex, gl_TexCoord[0].st);
    float fade = clamp(lifetime, 0.0, 1.0);
    gl_FragColor = vec4(t.rgb * foam_color.rgb, t.a * foam_color.a * fade * gl_Color.a);
}
