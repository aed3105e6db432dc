/*
 * Reshapes a projection matrix so that clip depth is measured from a chosen plane. GetMatrix reads
 * camera, projection, normal and distance from the four links at each request, carries the plane
 * into clip space and replaces the projection's depth column. The result is not stored, so a
 * changed link shows at the next request.
 */
#include "SlantNearCut.h"

#include "Shared.Zurad.h"

SlantNearCut::SlantNearCut() {
  SetChannelName("SlantNearCut");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("Original CameraMatrix", "Matrix", HostTypes::Matrix, 0), 0);
  SetChildCreateType(LinkRecordFor("Original ProjectionMatrix", "Matrix", HostTypes::Matrix, 1), 1);
  SetChildCreateType(LinkRecordFor("Plane Normal", "Value Vector", HostTypes::ValueVector, 2), 2);
  SetChildCreateType(LinkRecordFor("Plane Distance", "Value", HostTypes::Value, 3), 3);
}

SlantNearCut::~SlantNearCut() = default;

// Only the host's own data: the matrix is worked out from the links whenever it is asked for.
bool SlantNearCut::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool SlantNearCut::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void SlantNearCut::DoDependencyInit(R3o_List*) {}

int SlantNearCut::sgn(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

D3DXMATRIX SlantNearCut::GetMatrix() {
  auto* camera = LinkedChannelAs<Daz_MatrixChannel>(GetChild(0), HostTypes::Matrix);
  auto* projection = LinkedChannelAs<Daz_MatrixChannel>(GetChild(1), HostTypes::Matrix);
  auto* normal = LinkedChannelAs<Daz_VectorChannel>(GetChild(2), HostTypes::ValueVector);
  auto* distance = LinkedChannelAs<Daz_FloatChannel>(GetChild(3), HostTypes::Value);
  // With a link missing nothing is worked out: the channel's own matrix stands.
  if (!camera || !projection || !normal || !distance) return Daz_MatrixChannel::GetMatrix();
  const D3DXMATRIX a = camera->GetMatrix();
  const D3DXMATRIX b = projection->GetMatrix();
  const D3DXVECTOR3 n = normal->GetVector();
  const float d = distance->GetFloat();

  D3DXMATRIX both;
  D3DXMatrixMultiply(&both, &a, &b);
  D3DXPLANE plane(n.x, n.y, n.z, d);
  // Scales the distance along with the normal, so (0, 0, 2, 4) becomes (0, 0, 1, 2) and depth
  // comes out in world units.
  D3DXPlaneNormalize(&plane, &plane);
  // A singular matrix leaves the inversion's output alone: start it as the identity.
  D3DXMATRIX inverse;
  D3DXMatrixIdentity(&inverse);
  D3DXMatrixInverse(&inverse, nullptr, &both);
  D3DXMATRIX toClip;
  // Points go through the matrix itself, but plane coefficients need its inverse transposed.
  D3DXMatrixTranspose(&toClip, &inverse);
  D3DXVECTOR4 p(plane.a, plane.b, plane.c, plane.d);
  D3DXVECTOR4 c;
  D3DXVec4Transform(&c, &p, &toClip);
  if (c.w == 0.0f) return b;
  // A plane and its negation are the same surface. Settling on negative w gives one result for
  // both.
  if (c.w > 0.0f) {
    const D3DXVECTOR4 negated(-plane.a, -plane.b, -plane.c, -plane.d);
    D3DXVec4Transform(&c, &negated, &toClip);
  }
  D3DXMATRIX t;
  D3DXMatrixIdentity(&t);
  // The other columns stay those of the identity, so x, y and w of the projection survive and z
  // becomes the point's product with c.
  t._13 = c.x;
  t._23 = c.y;
  t._33 = c.z;
  t._43 = c.w;
  D3DXMATRIX result;
  D3DXMatrixMultiply(&result, &b, &t);
  return result;
}

CHANNEL_PLUGIN_ENTRY(SlantNearCut, "SlantNearCut", SlantNearCut::TypeGuid(), HostTypes::Matrix)
