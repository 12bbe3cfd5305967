// Full-screen blur of the captured scene: a 3 x 3 tent filter over the
// render target of rt_w x rt_h pixels.
#version 120
uniform sampler2D RTScene;
uniform float rt_w;
uniform float rt_h;
void main() {
    vec2 texel = vec2(1.0 / max(rt_w, 1.0), 1.0 / max(rt_h, 1.0));
    vec2 uv = gl_TexCoord[0].st;
    vec4 sum = texture2D(RTScene, uv) * 4.0;
    sum += (texture2D(RTScene, uv + vec2(texel.x, 0.0)) + texture2D(RTScene, uv - vec2(texel.x, 0.0)) +
            texture2D(RTScene, uv + vec2(0.0, texel.y)) + texture2D(RTScene, uv - vec2(0.0, texel.y))) * 2.0;
    sum += texture2D(RTScene, uv + texel) + texture2D(RTScene, uv - texel) +
           texture2D(RTScene, uv + vec2(texel.x, -texel.y)) + texture2D(RTScene, uv + vec2(-texel.x, texel.y));
    gl_FragColor = sum / 16.0;
}
