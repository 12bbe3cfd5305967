// Fire balls: the sphere's surface is pushed out along its normal by noise
// that moves with time and the wind.
#version 120
uniform float time;
uniform float lifetime;
uniform float weight;
uniform vec2 wind;
uniform vec3 lozengePos;
uniform sampler2D noise_texture;
varying float heat;
void main() {
    vec3 n = normalize(gl_Normal);
    vec2 uv = n.xy * 0.5 + 0.5 + wind * 0.001 * time + vec2(time * 0.05, lifetime * 0.0001);
    float noise = texture2DLod(noise_texture, uv, 0.0).r;
    heat = clamp(noise * 1.2 - 0.1 + dot(n, vec3(0.0, 0.0, 1.0)) * 0.2, 0.0, 1.0);
    vec4 p = gl_Vertex + vec4(n * noise * (weight * 0.01), 0.0);
    gl_Position = gl_ModelViewProjectionMatrix * p;
}
