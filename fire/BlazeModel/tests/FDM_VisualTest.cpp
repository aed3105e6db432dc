// The fire visuals: the matrix history, restoration of both buffers, emission timers and the
// smoke particles given to the core engine's emitter.
#include "CoreEngine.h"
#include "FireTestSupport.h"
#include "crt.h"
#include "d3d9software.h"

using firetest::BoxScene;

// The expected values imply an interval of 0.05 s. Each call adds its time to the timer, and once
// the timer has passed the interval the call stores one matrix at index 0, moves the older ones
// back and takes 0.05 off.
TEST(FDM_Visual, MatrixHistoryAddsOneEntryACall) {
  FDM_Visual visual;
  EXPECT_FALSE(visual.IsRestored());
  D3DXMATRIX a, b;
  D3DXMatrixTranslation(&a, 1, 0, 0);
  D3DXMatrixTranslation(&b, 2, 0, 0);
  visual.SetMatrix(a, 0.03f);
  EXPECT_EQ(visual.AtRecentMatrices()[0]._41, 0.0f);
  visual.SetMatrix(a, 0.03f);
  EXPECT_EQ(visual.AtRecentMatrices()[0]._41, 1.0f);
  EXPECT_NEAR(visual.GetRecentMatricesTimer(), 0.01f, 1e-6f);
  // 0.01 + 0.12 gives 0.13, enough for two intervals, yet a single call stores one entry and
  // leaves 0.08 for later calls.
  visual.SetMatrix(b, 0.12f);
  EXPECT_NEAR(visual.GetRecentMatricesTimer(), 0.08f, 1e-6f);
  // No time passes here, but the 0.08 carried over is still past the interval, so b is stored a
  // second time. The history then reads 2, 2, 1 from newest to oldest.
  visual.SetMatrix(b, 0);
  EXPECT_NEAR(visual.GetRecentMatricesTimer(), 0.03f, 1e-6f);
  EXPECT_EQ(visual.AtRecentMatrices()[0]._41, 2.0f);
  EXPECT_EQ(visual.AtRecentMatrices()[1]._41, 2.0f);
  EXPECT_EQ(visual.AtRecentMatrices()[2]._41, 1.0f);
  visual.UpdateIdleTime(0.25f);
  EXPECT_EQ(visual.AtVisualFlames()->GetIdleTime(), 0.25f);
  EXPECT_EQ(visual.AtVisualLocalSmoke()->GetIdleTime(), 0.25f);
}

// The log is not cleared between the two failing calls, so it ends up with one line from each, in
// call order: first the flames buffer, then the local smoke buffer.
TEST_F(BoxScene, RestoreFailuresGiveTheBufferCodeAndLog) {
  FDM_Visual* visual = model->AtVisual();
  ASSERT_EQ(visual->AtVisualFlames()->CreateParticlesDataBuffer(8), 0);
  ASSERT_EQ(visual->AtVisualLocalSmoke()->CreateParticlesDataBuffer(8), 0);
  d3d9::SoftwareDevice* device = d3d9::SoftwareDevice::From(provider->GetD3DDevice());
  Core::ClearErrorLog();
  device->FailCreation();
  EXPECT_NE(visual->OnRestore(), 0);
  EXPECT_FALSE(visual->IsRestored());
  // The 1 lets one creation succeed first, so the flames buffer is made and the failure hits the
  // local smoke buffer.
  device->FailCreation(E_OUTOFMEMORY, 1);
  EXPECT_NE(visual->OnRestore(), 0);
  EXPECT_EQ(Core::ErrorLogLines(), (std::vector<std::string>{"FDM_Visual::OnRestore().VisualFlamesOnRestore()",
                                                             "FDM_Visual::OnRestore().VisualLocalSmokeOnRestore()"}));
  // The injected failure has been used up by now, so the same call succeeds without resetting the
  // device.
  EXPECT_EQ(visual->OnRestore(), 0);
  EXPECT_TRUE(visual->IsRestored());
  visual->OnDeviceLost();
  EXPECT_FALSE(visual->IsRestored());
  EXPECT_EQ(visual->AtVisualFlames()->GetState(), Core::ResourceState::Lost);
  Core::ClearErrorLog();
}

// The expected particles are computed from the same random sequence the model will draw. One
// particle takes 15 draws, so particle p starts at u[p * 15]; adding or reordering a draw in the
// emission code shifts the indices used below.
TEST_F(BoxScene, SmokeParticlesFromASeededGenerator) {
  Box(D3DXVECTOR3(0, -0.1f, -0.1f), D3DXVECTOR3(0.1f, 0.1f, 0.1f));
  ASSERT_EQ(Create(0.5f, 0, D3DXVECTOR3(0, 0, 0), 1), 0);
  FDM_Visual::FDM_VISUALSMOKEPARAMS* smoke = model->AtVisual()->AtVisualSmokeParams();
  smoke->particlesPerUpdate = 2.9f;
  smoke->velocity = D3DXVECTOR3(0, 1, 0);
  smoke->velocitySpread = D3DXVECTOR3(0, 3, 0);
  smoke->size = 2;
  smoke->sizeSpread = 1;
  smoke->lifeTime = 5;
  smoke->alpha = 0.5f;
  smoke->particlesCollide = 1;
  smoke->emissionInterval = 0.3f;
  // The first update re-arms this timer to 0.2 and the second only lowers it to 0.1, so no flame
  // emission falls due in the update whose random draws are checked.
  model->AtVisual()->AtVisualFlamesParams()->emissionInterval = 0.2f;
  model->AtVisual()->AtVisualLocalSmokeParams()->emissionInterval = 5;
  // Colour and spread are equal, so the result is 0.5 whatever number is drawn.
  wood.smokeColor = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
  wood.smokeColorSpread = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
  HEATSPHEREPARAMS* s = model->AtSphere(0);
  s->smokeSpreadScale = D3DXVECTOR3(1, 1, 1);
  const eHEATSPHERESTATE on = HEATSPHERE_ONFIRE;
  model->Ext_SphereSetState(0, &on, nullptr, nullptr, nullptr);

  Core::EPM_NormalParticles* emitter = Core::CoreEngine::Instance().particleManager->NormalParticles();
  emitter->Clear();
  // Disabled smoke: no particle, its timer untouched.
  model->Ext_ModelUpdateVisual(0.1f);
  EXPECT_EQ(emitter->Added(), 0u);
  EXPECT_EQ(s->smokeTimer, 0.0f);
  EXPECT_FLOAT_EQ(s->flamesTimer, 0.2f);  // re-armed after falling below 0

  s->smokeEnabled = 1;
  crt::srand(7);
  std::vector<double> u;
  for (int i = 0; i < 40; ++i) u.push_back(crt::rand() / 32767.0);
  // Seeding again makes the model draw the very numbers just recorded.
  crt::srand(7);
  model->Ext_ModelUpdateVisual(0.1f);
  ASSERT_EQ(emitter->Added(), 2u);  // 2.9 per update gives 2
  for (int p = 0; p < 2; ++p) {
    const Core::ADDPARTICLE_INPUT& particle = emitter->Recent()[p];
    const double* v = &u[p * 15];
    EXPECT_EQ(particle.kind, 2);
    // 2u - 1 turns a draw from 0..1 into -1..1, which the sphere radius of 0.5 then scales around
    // the sphere's centre.
    EXPECT_FLOAT_EQ(particle.position.x, static_cast<float>(0 + (2 * v[0] - 1) * 0.5));
    EXPECT_FLOAT_EQ(particle.position.y, static_cast<float>(-0.1 + (2 * v[1] - 1) * 0.5));
    // The velocity spread is the other end of the range, not an amount added to it: 1 and 3 give
    // speeds from 1 to 3.
    EXPECT_FLOAT_EQ(particle.velocity.y, static_cast<float>(1 + 2 * v[4]));
    // The size spread, in contrast, goes both ways: 2 with a spread of 1 gives 1 to 3.
    EXPECT_FLOAT_EQ(particle.size, static_cast<float>(2 + (-1 + 2 * v[6])));
    EXPECT_FLOAT_EQ(particle.lifeTime, 5.0f);
    EXPECT_FLOAT_EQ(particle.colour.x, 0.5f);
    EXPECT_EQ(particle.reserved2, 1.0f);
    EXPECT_FLOAT_EQ(particle.alpha, 0.5f);
    EXPECT_EQ(particle.collide, 1.0f);
  }
  // The timer is set to the interval, not advanced by it; carrying the overshoot along would give
  // 0.2.
  EXPECT_FLOAT_EQ(s->smokeTimer, 0.3f);

  // Without a particle manager no particle is made, and the timer is re-armed all the same.
  Core::ParticleManager* own = Core::CoreEngine::Instance().particleManager;
  Core::CoreEngine::Instance().particleManager = nullptr;
  // Zero makes the next 0.1 step due; from 0.3 the timer would still be running.
  s->smokeTimer = 0;
  model->Ext_ModelUpdateVisual(0.1f);
  Core::CoreEngine::Instance().particleManager = own;
  EXPECT_EQ(emitter->Added(), 2u);
  EXPECT_FLOAT_EQ(s->smokeTimer, 0.3f);
}
