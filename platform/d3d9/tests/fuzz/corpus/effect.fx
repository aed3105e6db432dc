// Two techniques over a few parameters.
float Strength = 0.25f;
float3 Tint : DIFFUSE = {1, 0.5, 0};
float4 Light = float4(0, -1, 0, 1);
float4x4 World : WORLD = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
texture Picture;
sampler PictureSampler = sampler_state { Texture = <Picture>; MinFilter = Linear; };
struct VS_OUTPUT { float4 position : POSITION; };
/* a block
   comment */
VS_OUTPUT MainVS(float4 p : POSITION) {
  VS_OUTPUT o;
  if (p.x > 0) { o.position = mul(p, World); } else { o.position = p; }
  return o;
}
technique RenderSceneNoTexture {
  pass P0 {
    VertexShader = compile vs_2_0 MainVS();
    Sampler[0] = (PictureSampler);
  }
  pass P1 { AlphaBlendEnable = false; }
}
technique Glow { pass Only { CullMode = None; } }
