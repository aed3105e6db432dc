// The effect the scene's holder draws through: two passes of the technique the holder asks
// for. There is no shader compiler here, so the passes shade nothing of their own.
float Strength = 1.0;
float4 Tint : DIFFUSE = {1, 1, 1, 1};
texture Picture;

technique RenderSceneNoTexture {
  pass Base { ZEnable = true; }
  pass Glow { AlphaBlendEnable = true; }
}
