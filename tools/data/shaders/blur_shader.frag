// Full-screen blur of the captured scene: a 3 x 3 tent filter over the
// render target of rt_w x rt_h pixels. On drivers without textures of any
// size the scene is a rectangle texture addressed in texels: the effect then
// deletes the "//#RECTANGLE#" markers, which makes the two lines behind them live.
#version 120
//#RECTANGLE# #extension GL_ARB_texture_rectangle : enable
//#RECTANGLE# #define RECTANGLE_TARGET 1
#ifdef RECTANGLE_TARGET
uniform sampler2DRect RTScene;
#define SCENE(uv) texture2DRect(RTScene, uv)
#else
uniform sampler2D RTScene;
#define SCENE(uv) texture2D(RTScene, uv)
#endif
uniform float rt_w;
uniform float rt_h;
void main() {
#ifdef RECTANGLE_TARGET
    vec2 texel = vec2(1.0, 1.0);
#else
    vec2 texel = vec2(1.0 / max(rt_w, 1.0), 1.0 / max(rt_h, 1.0));
#endif
    vec2 uv = gl_TexCoord[0].st;
    vec4 sum = SCENE(uv) * 4.0;
    sum += (SCENE(uv + vec2(texel.x, 0.0)) + SCENE(uv - vec2(texel.x, 0.0)) +
            SCENE(uv + vec2(0.0, texel.y)) + SCENE(uv - vec2(0.0, texel.y))) * 2.0;
    sum += SCENE(uv + texel) + SCENE(uv - texel) + SCENE(uv + vec2(texel.x, -texel.y)) +
           SCENE(uv + vec2(-texel.x, texel.y));
    gl_FragColor = sum / 16.0;
}
