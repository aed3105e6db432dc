/*
 * Models a block with sloping sides, narrower at the bottom than at the top, floating on sampled
 * water. A call reads the links, optionally moves the matrix half a time step ahead, derives the
 * block's shape and then samples a grid of water heights, speeds and normals under it. The
 * buoyancy and wet-surface calculations later integrate over that stored shape and grid, so they
 * return zeros until a water step has succeeded. When rendering is requested, the call also
 * rebuilds a mesh of the block.
 */
#include "Daz_BuoyBlock.h"

#include <cmath>
#include <cstring>
#include <new>

#include "CTidewellData.h"
#include "Defines/FloatToInt.h"
#include "DeviceChannels.h"
#include "windows.h"

namespace {

// The values are positions in kLinks, so the two must be changed together. Links that the code
// here does not read by name, such as 4 and 10, have no entry.
enum Link {
  kMotion = 0,
  kAngles = 1,
  kVelocity = 2,
  kAngularVelocity = 3,
  kFluidResistance = 5,
  kDensity = 6,
  kResistanceFront = 7,
  kResistanceRear = 8,
  kAccuracy = 9,
  kRenderOnCall = 12,
  kResolution = 14,
  kTimeElapsed = 15,
  kCenterOfMass = 16,
  kSkinFriction = 17,
  kGround = 18,
  kWaveLength = 19,
  kWaterHeight = 20
};

const float kDegToRad = 0.017453292f;
const int kMaxResolution = 1024;

// The type is held by address and copied in the constructor, so the table does not depend on when
// the host's GUIDs are initialised.
struct LinkRow {
  const char* name;
  const GUID* type;
  const char* typeName;
};

// The ground link's type: the host's collision-object channel.
const LinkRow kLinks[] = {
    {"Motion", &HostTypes::Matrix, "Matrix"},
    {"Front/Side Angle", &HostTypes::ValueVector, "Value Vector"},
    {"Velocity (m/sec)", &HostTypes::ValueVector, "Value Vector"},
    {"Angular Velocity (rad/sec)", &HostTypes::ValueVector, "Value Vector"},
    {"Debug Water Sample Pos", &HostTypes::ValueVector, "Value Vector"},
    {"Fluid Resistance", &HostTypes::Value, "Value"},
    {"Density Fluid (kg/m^3)", &HostTypes::Value, "Value"},
    {"Resistance Front,Bottom,Left", &HostTypes::ValueVector, "Value Vector"},
    {"Resistance Rear,Top,Right", &HostTypes::ValueVector, "Value Vector"},
    {"Accuracy (1..100)", &HostTypes::Value, "Value"},
    {"OUT: Force", &HostTypes::ValueVector, "Value Vector"},
    {"OUT: Torque", &HostTypes::ValueVector, "Value Vector"},
    {"Render on Call?", &HostTypes::Value, "Value"},
    {"Debug WaterSamplePosition", &HostTypes::ValueVector, "Value Vector"},
    {"WaterLevel Sample Resolution", &HostTypes::Value, "Value"},
    {"Time Elapsed (sec)", &HostTypes::Value, "Value"},
    {"CenterOfMass (WorldSpace)", &HostTypes::ValueVector, "Value Vector"},
    {"SkinFriction", &HostTypes::Value, "Value"},
    {"Hover Ground", &HostTypes::CollisionObject, "CollisionObject"},
    {"Avg WaveLength", &HostTypes::Value, "Value"},
    {"Avg WaterHeight", &HostTypes::Value, "Value"},
};
const int kLinkCount = static_cast<int>(sizeof(kLinks) / sizeof(kLinks[0]));

// The linked channel, when its type has that base and it is of that class.
template <class C>
C* Linked(const R3o_Channel* self, int link, const GUID& base) {
  R3o_Channel* child = self->GetChild(link);
  if (!child) return nullptr;
  ChannelType* type = child->GetChannelType();
  // A channel is accepted if either its base or its own type matches. The class is still checked
  // by the cast below, because a matching GUID alone does not prove the C++ type.
  if (!type || (type->baseGuid != base && type->typeGuid != base)) return nullptr;
  return dynamic_cast<C*>(child);
}

// Rows 0 to 2 of the motion matrix are the block's axes scaled by its side lengths, and row 3 is
// its centre.
D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]); }

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  D3DXVec3Cross(&out, &a, &b);
  return out;
}

float Length(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Three axes of a finite, non-zero length and a finite centre: the sides divide the layer
// shares and the centre of mass. Finite components can still square past the float range.
bool HasBox(const D3DXMATRIX& m) {
  for (int r = 0; r < 3; ++r) {
    const float length = Length(Row(m, r));
    if (!Finite(Row(m, r)) || !std::isfinite(length) || length == 0.0f) return false;
  }
  return Finite(Row(m, 3));
}

}  // namespace

Daz_BuoyBlock::Daz_BuoyBlock() {
  SetChannelName("BuoyBlock");
  SetChildCreationCount(0);
  for (int i = 0; i < kLinkCount; ++i) {
    ChildCreation record;
    record.acceptedType.typeGuid = *kLinks[i].type;
    // Longer names are cut to leave room for a terminator. The last byte is not written here and
    // keeps what ChildCreation set.
    std::strncpy(record.acceptedType.name, kLinks[i].typeName, sizeof(record.acceptedType.name) - 1);
    std::strncpy(record.linkName, kLinks[i].name, sizeof(record.linkName) - 1);
    record.createIndex = i;
    SetChildCreateType(record, i);
  }
  std::memset(_meshIndices, 0, sizeof(_meshIndices));
}

Daz_BuoyBlock::~Daz_BuoyBlock() { delete[] _samples; }

void Daz_BuoyBlock::InvalidateDeviceObjects() {
  Daz_DX8_ObjectDataChannel::InvalidateDeviceObjects();
  // The mesh depends on device objects, so the flag has to be cleared along with them.
  _meshBuilt = false;
}

void Daz_BuoyBlock::CallChannel() {
  auto* motion = Linked<Daz_MatrixChannel>(this, kMotion, HostTypes::Matrix);
  auto* angles = Linked<Daz_VectorChannel>(this, kAngles, HostTypes::ValueVector);
  auto* velocity = Linked<Daz_VectorChannel>(this, kVelocity, HostTypes::ValueVector);
  auto* angular = Linked<Daz_VectorChannel>(this, kAngularVelocity, HostTypes::ValueVector);
  if (!motion || !angles || !velocity) return;
  // Each velocity is stored as soon as its link is known to be good, so a call that ends at a
  // later missing link has still updated it.
  _velocity = velocity->GetVector();
  if (!angular) return;
  _angularVelocity = angular->GetVector();
  for (int link : {kFluidResistance, kDensity, kAccuracy})
    if (!Linked<Daz_FloatChannel>(this, link, HostTypes::Value)) return;
  for (int link : {kResistanceFront, kResistanceRear})
    if (!Linked<Daz_VectorChannel>(this, link, HostTypes::ValueVector)) return;
  D3DXMATRIX matrix = motion->GetMatrix();
  const D3DXVECTOR3 angle = angles->GetVector();
  const int accuracy = CoreFramework::FloatToInt(Linked<Daz_FloatChannel>(this, kAccuracy, HostTypes::Value)->GetFloat());

  // The optional settings are taken into locals first: a matrix that has no box ends the call
  // as a missing link does, with nothing but the velocities changed.
  auto* render = Linked<Daz_FloatChannel>(this, kRenderOnCall, HostTypes::Value);
  const bool renderOnCall = render && render->GetFloat() >= 1.0f;
  int resolution = _resolution;
  if (auto* link = Linked<Daz_FloatChannel>(this, kResolution, HostTypes::Value)) {
    // Limited while still a float: a huge resolution would overflow side x side, and not a
    // number has no integer.
    const float r = link->GetFloat();
    // A request for 5000 becomes 1024, and one that is not a number becomes 1, which WaterStep
    // then raises to 2.
    resolution = std::isnan(r) ? 1 : CoreFramework::FloatToInt(Clamp(r, 1.0f, static_cast<float>(kMaxResolution)));
  }
  resolution = GetMax(resolution, 1);
  float timeStep = _timeStep;
  if (auto* time = Linked<Daz_FloatChannel>(this, kTimeElapsed, HostTypes::Value)) timeStep = time->GetFloat();
  // The step is capped at one second, so after a long pause the block is moved at most half a
  // second ahead.
  timeStep = GetMin(timeStep, 1.0f);
  auto* com = Linked<Daz_VectorChannel>(this, kCenterOfMass, HostTypes::ValueVector);
  if (auto* friction = Linked<Daz_FloatChannel>(this, kSkinFriction, HostTypes::Value)) (void)friction->GetFloat();
  auto* waveLength = Linked<Daz_FloatChannel>(this, kWaveLength, HostTypes::Value);
  auto* waterHeight = Linked<Daz_FloatChannel>(this, kWaterHeight, HostTypes::Value);
  auto* ground = Linked<Daz_DX8_CollisionObject>(this, kGround, HostTypes::CollisionObject);

  // Short-circuiting matters here: when rendering on call, the matrix is used as given and
  // ExtrapolateMatrix, which changes it, does not run. The settings are stored after this check.
  if (!HasBox(matrix) || (!renderOnCall && !ExtrapolateMatrix(matrix, timeStep))) return;
  _renderOnCall = renderOnCall;
  _resolution = resolution;
  _timeStep = timeStep;
  // A linked centre of mass takes precedence. Without one, PrepareValues derives it from the
  // shape.
  _computeCenterOfMass = com == nullptr;
  if (com) _centerOfMass = com->GetVector();
  // The setting 1 to 100 becomes 2 to 101, and PrepareValues clamps the result to 1 to 101, so it
  // can serve as a divisor.
  _accuracy = accuracy == INT32_MIN ? INT32_MIN : accuracy + 1;
  // The order is fixed: the corners need the sizes and slopes from PrepareValues, and WaterStep
  // needs the centre and the corners.
  if (!PrepareValues(matrix, angle)) return;
  CalculateLocalCornerVertices();
  if (!WaterStep(matrix, ground, waveLength ? waveLength->GetFloat() : 0.0f,
                 waterHeight ? waterHeight->GetFloat() : 0.0f))
    return;
  if (_renderOnCall) CreateLocalVertexAndIndexBuffer();
}

// Rotation about the world axes by half a time step, then the centre moved along the velocity.
bool Daz_BuoyBlock::ExtrapolateMatrix(D3DXMATRIX& matrix, float timeStep) const {
  const D3DXVECTOR3 c = Row(matrix, 3);
  const float h = timeStep * 0.5f;
  D3DXMATRIX rotation;
  // The function takes yaw, pitch and roll, which are the turns about y, x and z, hence the order
  // of the components.
  D3DXMatrixRotationYawPitchRoll(&rotation, _angularVelocity.y * h, _angularVelocity.x * h, _angularVelocity.z * h);
  D3DXMATRIX moved;
  D3DXMatrixMultiply(&moved, &matrix, &rotation);
  // Multiplying by the rotation also swings the centre around the world origin, so the translation
  // row is rebuilt from the old centre. With a step of 0.1 s and a speed of 2, the centre moves by
  // 0.1.
  moved.m[3][0] = c.x + _velocity.x * h;
  moved.m[3][1] = c.y + _velocity.y * h;
  moved.m[3][2] = c.z + _velocity.z * h;
  matrix = moved;
  // Large velocities can push the result out of the float range, so the moved matrix is checked
  // again before its lengths are used as divisors.
  return HasBox(matrix);
}

bool Daz_BuoyBlock::PrepareValues(const D3DXMATRIX& matrix, const D3DXVECTOR3& angles) {
  _centre = Row(matrix, 3);
  _sizeX = Length(Row(matrix, 0));
  _sizeY = Length(Row(matrix, 1));
  _sizeZ = Length(Row(matrix, 2));
  // The divisions rely on HasBox having ruled out zero and non-finite lengths.
  _axisX = Row(matrix, 0) / _sizeX;
  _axisY = Row(matrix, 1) / _sizeY;
  _axisZ = Row(matrix, 2) / _sizeZ;
  _accuracy = Clamp(_accuracy, 1, 101);
  // An angle that is not a number leans nothing: no tangent and no slant of its own.
  const float front = std::isfinite(angles.x) ? angles.x * kDegToRad : 0.0f;
  const float side = std::isfinite(angles.y) ? angles.y * kDegToRad : 0.0f;
  // The limit keeps the bottom at one percent or more of the top's length. For a block 4 long and
  // 1 high the tangent stops at 1.98, which leaves a bottom length of 0.04. Negative angles give a
  // tangent of zero, so the bottom is not wider than the top.
  _tanFront = Clamp(std::tan(front), 0.0f, (_sizeZ * 0.5f / _sizeY) * 0.99f);
  _tanSide = Clamp(std::tan(side), 0.0f, (_sizeX * 0.5f / _sizeY) * 0.99f);
  // This is how far a face widens on each side per unit travelled up its slope. With a side
  // tangent of 0.5 and a front tangent of 0.75, the slope is 1.25 long per unit of height, which
  // gives 0.4.
  _frontGrowth = _tanSide / std::sqrt(_tanFront * _tanFront + 1.0f);
  _sideGrowth = _tanFront / std::sqrt(_tanSide * _tanSide + 1.0f);
  _bottomWidth = _sizeX - 2.0f * _tanSide * _sizeY;
  _bottomLength = _sizeZ - 2.0f * _tanFront * _sizeY;
  _frontSlant = _sizeY / std::cos(front);
  _sideSlant = _sizeY / std::cos(side);
  // The sides lean outward toward the top, so their outward normals tilt downward by the tangent.
  _normalFront = Unit(_axisZ - _tanFront * _axisY);
  _normalBack = Unit(-_axisZ - _tanFront * _axisY);
  _normalRight = Unit(_axisX - _tanSide * _axisY);
  _normalLeft = Unit(-_axisX - _tanSide * _axisY);
  // The operand order differs between faces so that, for a right-handed set of axes, each result
  // points up its own face. WetSurfacePerFace depends on that direction.
  _upFront = Cross(_normalFront, _axisX);
  _upBack = Cross(_axisX, _normalBack);
  _upRight = Cross(_axisZ, _normalRight);
  _upLeft = Cross(_normalLeft, _axisZ);
  if (_computeCenterOfMass) _centerOfMass = _centre + GetCenterMassOffsetY() * _axisY;
  return true;
}

void Daz_BuoyBlock::CalculateLocalCornerVertices() {
  // The corners live in a unit box that the motion matrix scales, so the inset is a fraction of
  // the side. With width 4, height 1 and tangent 1, a is 0.25 and the bottom spans -0.25 to 0.25,
  // which is 2 units in the world and matches _bottomWidth.
  const float a = _sizeX > 0 ? _tanSide * _sizeY / _sizeX : 0.0f;
  const float b = _sizeZ > 0 ? _tanFront * _sizeY / _sizeZ : 0.0f;
  _corners[0] = D3DXVECTOR3(-0.5f, 0.5f, 0.5f);
  _corners[1] = D3DXVECTOR3(-0.5f, 0.5f, -0.5f);
  _corners[2] = D3DXVECTOR3(0.5f, 0.5f, -0.5f);
  _corners[3] = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
  _corners[4] = D3DXVECTOR3(a - 0.5f, -0.5f, 0.5f - b);
  _corners[5] = D3DXVECTOR3(a - 0.5f, -0.5f, b - 0.5f);
  _corners[6] = D3DXVECTOR3(0.5f - a, -0.5f, b - 0.5f);
  _corners[7] = D3DXVECTOR3(0.5f - a, -0.5f, 0.5f - b);
}

bool Daz_BuoyBlock::WaterStep(const D3DXMATRIX& matrix, Daz_DX8_CollisionObject* ground, float waveLength,
                             float waterHeight) {
  float minX = _centre.x, maxX = _centre.x, minZ = _centre.z, maxZ = _centre.z;
  for (const D3DXVECTOR3& corner : _corners) {
    D3DXVECTOR3 w;
    D3DXVec3TransformCoord(&w, &corner, &matrix);
    minX = GetMin(minX, w.x), maxX = GetMax(maxX, w.x);
    minZ = GetMin(minZ, w.z), maxZ = GetMax(maxZ, w.z);
  }
  // Two samples per side are the minimum, because the cell size divides by side - 1.
  const int side = GetMax(_resolution, 2);
  if (side > _allocated) {
    // Growing by half again avoids a new allocation for small increases: a side of 10 reserves 15
    // x 15 samples. Old contents need no copying because the loops below refill the part in use.
    const int grown = CoreFramework::FloatToInt(side * 1.5f);
    // A failed allocation keeps the old grid and ends the water step.
    auto* samples = new (std::nothrow) WaterSample[static_cast<size_t>(grown) * static_cast<size_t>(grown)];
    if (!samples) return false;
    delete[] _samples;
    _samples = samples;
    _allocated = grown;
  }
  _minX = minX, _maxX = maxX, _minZ = minZ, _maxZ = maxZ;
  _cellX = GetMax((maxX - minX) / static_cast<float>(side - 1), 0.001f);
  _cellZ = GetMax((maxZ - minZ) / static_cast<float>(side - 1), 0.001f);
  const float cell = GetMax(_cellX, _cellZ);
  // Waves too short for the grid are faded out to the average height. With cells of 2, a
  // wavelength up to 2 gives t = 0, 6 gives 0.5, and 10 or more gives the full wave.
  const float t = Clamp((waveLength - cell) / (4.0f * cell), 0.0f, 1.0f);
  int grounded = 0;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // Rows are _allocated apart, not side apart, so the same buffer serves smaller grids.
      // Readers must use the same stride.
      WaterSample& s = _samples[j * _allocated + i];
      s.x = minX + static_cast<float>(i) * _cellX;
      s.z = minZ + static_cast<float>(j) * _cellZ;
      const float h = CTidewellData::GetHeight(s.x, s.z);
      const float later = CTidewellData::GetHeightTimeOffset(s.x, s.z, 0.1f);
      s.y = waterHeight + t * (h - waterHeight);
      // The vertical speed is the height change over a tenth of a second, using the same fade as
      // the height itself.
      s.speed = ((waterHeight + t * (later - waterHeight)) - s.y) / 0.1f;
      if (ground) {
        D3DXVECTOR3 hit(0, 0, 0);
        const float d = ground->RayQuery(D3DXVECTOR3(s.x, 1000.0f, s.z), D3DXVECTOR3(0, -2000.0f, 0), &hit, nullptr, true);
        // The ray runs from y = 1000 down to -1000. Ground above the water takes the water's place
        // as a surface at rest.
        if (d >= 0.0f && hit.y > s.y) {
          s.y = hit.y;
          s.speed = 0.0f;
          ++grounded;
        }
      }
      s.speed = Clamp(s.speed, -5.0f, 5.0f);
    }
  _grounded = static_cast<float>(grounded) / static_cast<float>(side * side);
  // The normals need a second pass, since they read neighbours on both sides and the finished
  // grounded share.
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      WaterSample& s = _samples[j * _allocated + i];
      const D3DXVECTOR3 p(s.x, s.y, s.z);
      auto at = [&](int ii, int jj, D3DXVECTOR3& out) {
        if (ii < 0 || jj < 0 || ii >= side || jj >= side) return false;
        const WaterSample& n = _samples[jj * _allocated + ii];
        out = D3DXVECTOR3(n.x, n.y, n.z) - p;
        return true;
      };
      D3DXVECTOR3 a, b, c, d, sum(0, 0, 0);
      const bool hasA = at(i + 1, j, a), hasB = at(i, j + 1, b), hasC = at(i - 1, j, c), hasD = at(i, j - 1, d);
      int count = 0;
      // The operands are ordered so that flat water gives an upward normal in each quadrant. A
      // sample in the grid's corner has one quadrant, one on an edge two, and an inner one four,
      // hence the division by count.
      if (hasA && hasB) sum += Unit(Cross(b, a)), ++count;
      if (hasB && hasC) sum += Unit(Cross(c, b)), ++count;
      if (hasC && hasD) sum += Unit(Cross(d, c)), ++count;
      if (hasD && hasA) sum += Unit(Cross(a, d)), ++count;
      const D3DXVECTOR3 n = count ? sum / static_cast<float>(count) : D3DXVECTOR3(0, 1, 0);
      // While less than half of the grid is ground, the sideways slope is reduced to 0.3 of its
      // value. Otherwise the full normal is used.
      s.normal = _grounded < 0.5f ? D3DXVECTOR3(0.3f * n.x, 1.0f, 0.3f * n.z) : n;
    }
  // The side is stored last. After a failed allocation, the previous side, bounds, cell sizes and
  // samples still belong together.
  _side = side;
  return true;
}

float Daz_BuoyBlock::GetVolumeFromHeight(float h) const {
  // This is the volume of the lowest h of the block, the integral of (width + 2 tanSide y)(length
  // + 2 tanFront y). With a 2 x 2 bottom, both tangents 0.5 and h = 1, it is 4 + 2 + 0.333 =
  // 6.333.
  return _tanFront * 1.3333334f * _tanSide * h * h * h + _tanSide * _bottomLength * h * h +
         _bottomLength * _bottomWidth * h + _tanFront * _bottomWidth * h * h;
}

float Daz_BuoyBlock::GetCenterMassOffsetY() const {
  const float H = _sizeY;
  const float volume = GetVolumeFromHeight(H);
  if (volume == 0.0f) return 0.0f;
  // The first moment of the same cross-section about the bottom. For that block it is 3.583, so
  // the centre of mass lies 0.566 above the bottom, or 0.066 above the middle, because the top is
  // wider.
  const float moment = (_tanFront * _tanSide * H * H + _bottomWidth * 0.5f * _bottomLength +
                        H * 0.6666667f * (_tanSide * _bottomLength + _tanFront * _bottomWidth)) *
                       H * H;
  return moment / volume - H * 0.5f;
}

const Daz_BuoyBlock::WaterSample& Daz_BuoyBlock::Nearest(float x, float z) const {
  // Adding half a cell picks the closest sample: with a start of 0 and cells of 2, x = 3.2 gives
  // 2.1 and so sample 2. Points beyond the grid use its edge.
  const int i = Clamp(CoreFramework::FloatToInt((x - _minX) / _cellX + 0.5f), 0, _side - 1);
  const int j = Clamp(CoreFramework::FloatToInt((z - _minZ) / _cellZ + 0.5f), 0, _side - 1);
  return _samples[j * _allocated + i];
}

void Daz_BuoyBlock::CalculateBuoyancy(float& volume, D3DXVECTOR3& centre) {
  volume = 0.0f;
  centre = D3DXVECTOR3(0, 0, 0);
  if (_side == 0) return;  // no water step yet
  // The longest side is cut into _accuracy cells and the others into cells of about that size,
  // with at least two each. A 4 x 1 x 2 block at accuracy 4 gets 4, 2 and 2 cells.
  const float c = GetMax(_sizeX, GetMax(_sizeY, _sizeZ)) / static_cast<float>(_accuracy);
  const int nx = GetMax(CoreFramework::FloatToInt(std::ceil(_sizeX / c)), 2);
  const int ny = GetMax(CoreFramework::FloatToInt(std::ceil(_sizeY / c)), 2);
  const int nz = GetMax(CoreFramework::FloatToInt(std::ceil(_sizeZ / c)), 2);
  float dx = _bottomWidth / nx, dz = _bottomLength / nz;
  const float dy = _sizeY / ny;
  const float B = GetMin(dx, GetMin(dy, dz));
  D3DXVECTOR3 sum(0, 0, 0);
  for (int k = 0; k < ny; ++k) {
    // Each layer takes its exact volume from the difference of two fill heights, shared equally
    // among its cells. Dividing by B turns the share into volume per unit of immersed depth.
    const float share =
        (GetVolumeFromHeight((k + 1) * dy) - GetVolumeFromHeight(k * dy)) / static_cast<float>(nx * nz) / B;
    // Layer 0 is the lowest. The cell sizes start from the bottom dimensions and grow after each
    // layer, so the layers must be visited upward.
    const D3DXVECTOR3 first = _centre - _axisX * dx * 0.5f * static_cast<float>(nx - 1) -
                              _axisY * dy * 0.5f * static_cast<float>(ny - 1 - 2 * k) -
                              _axisZ * dz * 0.5f * static_cast<float>(nz - 1);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < nz; ++j) {
        const D3DXVECTOR3 p = first + _axisX * dx * static_cast<float>(i) + _axisZ * dz * static_cast<float>(j);
        // A cell fills gradually over a height B centred on its point. With B = 0.5 and the point
        // 0.1 above the water, d is 0.15 and the cell counts for 30 percent of its volume.
        const float d = Nearest(p.x, p.z).y - (p.y - B / 2.0f);
        if (d > 0.0f) {
          const float w = GetMin(d, B) * share;
          volume += w;
          sum += w * p;
        }
      }
    dx += 2.0f * dy * _tanSide / nx;
    dz += 2.0f * dy * _tanFront / nz;
  }
  // A dry block leaves the centre at the origin, so a caller has to look at the volume before
  // using it.
  if (volume > 0.0f) centre = sum / volume;
}

float Daz_BuoyBlock::CalculateWetSurface(float& upForce, D3DXVECTOR3& upCentre, float& downForce,
                                         D3DXVECTOR3& downCentre) {
  upForce = downForce = 0.0f;
  upCentre = downCentre = D3DXVECTOR3(0, 0, 0);
  if (_side == 0) return 0.0f;
  // The four side faces are given the middle of their upper edge as the starting point. The top
  // face is left out of the sum.
  const D3DXVECTOR3 top = _centre + _axisY * (_sizeY / 2.0f);
  float area = 0.0f;
  area += WetSurfacePerFace(_normalFront, _axisX, _upFront, top + _axisZ * (_sizeZ / 2.0f), _frontGrowth, _sizeX,
                            _bottomWidth, _frontSlant, upForce, upCentre, downForce, downCentre);
  // The bottom is treated as a face lying flat: its direction up the face is -z, it starts from
  // the back edge, and its growth is zero because its width is constant.
  area += WetSurfacePerFace(-_axisY, _axisX, -_axisZ, _centre - _axisY * (_sizeY / 2.0f) - _axisZ * (_bottomLength / 2.0f),
                            0.0f, _bottomWidth, _bottomWidth, _bottomLength, upForce, upCentre, downForce, downCentre);
  area += WetSurfacePerFace(_normalLeft, _axisZ, _upLeft, top - _axisX * (_sizeX / 2.0f), _sideGrowth, _sizeZ,
                            _bottomLength, _sideSlant, upForce, upCentre, downForce, downCentre);
  area += WetSurfacePerFace(_normalBack, -_axisX, _upBack, top - _axisZ * (_sizeZ / 2.0f), _frontGrowth, _sizeX,
                            _bottomWidth, _frontSlant, upForce, upCentre, downForce, downCentre);
  area += WetSurfacePerFace(_normalRight, -_axisZ, _upRight, top + _axisX * (_sizeX / 2.0f), _sideGrowth, _sizeZ,
                            _bottomLength, _sideSlant, upForce, upCentre, downForce, downCentre);
  return area;
}

float Daz_BuoyBlock::WetSurfacePerFace(const D3DXVECTOR3& normal, const D3DXVECTOR3& u, const D3DXVECTOR3& v,
                                       D3DXVECTOR3 edge, float growth, float fullWidth, float edgeWidth, float length,
                                       float& upForce, D3DXVECTOR3& upCentre, float& downForce,
                                       D3DXVECTOR3& downCentre) {
  const float c = GetMax(fullWidth, length) / static_cast<float>(_accuracy);
  const int nU = GetMax(CoreFramework::FloatToInt(std::ceil(fullWidth / c)), 2);
  const int nV = GetMax(CoreFramework::FloatToInt(std::ceil(length / c)), 2);
  const float dv = length / nV;
  float du = edgeWidth / nU;
  // This is the height over which a cell goes from dry to wet. On a level face v.y is near zero,
  // so the lower limit of 0.01 keeps the division below defined.
  const float e = GetMax(std::fabs(v.y) * GetMin(dv, du), 0.01f);
  float area = 0.0f, up = 0.0f, down = 0.0f;
  D3DXVECTOR3 upSum(0, 0, 0), downSum(0, 0, 0);
  for (int r = 0; r < nV; ++r) {
    // The edge is the upper end of the face and v points toward it, so row 0 is the lowest and
    // rows climb from there.
    const D3DXVECTOR3 line = edge - v * dv * (static_cast<float>(nV - r) - 0.5f);
    // The row is a trapezoid, and its mean width is the width at its middle. With a lower width of
    // 2, growth 0.4, dv 0.5 and four cells, row 1 has a mean width of 2.6 and a cell area of
    // 0.325.
    const float cellArea = dv * (edgeWidth + growth * dv * static_cast<float>(2 * r + 1)) / nU;
    for (int k = 0; k < nU; ++k) {
      const D3DXVECTOR3 p = line + u * du * (static_cast<float>(k) - 0.5f * static_cast<float>(nU - 1));
      const WaterSample& s = Nearest(p.x, p.z);
      const float d = s.y - (p.y - e / 2.0f);
      if (d <= 0.0f) continue;
      const float wet = GetMin(d, e) / e * cellArea;
      area += wet;
      // The vertical speed of this point of the body is its linear speed plus the turn about the
      // centre of mass.
      const float pointSpeed = _velocity.y + Cross(_angularVelocity, p - _centerOfMass).y;
      // The water's vertical speed relative to the body, with horizontal travel against the
      // surface slope added, times the wet area. A block sinking at 2 in still, level water gives
      // +2 per unit of area, an upward share.
      const float q =
          (s.speed - pointSpeed - 1.1f * (_velocity.x * s.normal.x + _velocity.z * s.normal.z)) * wet;
      if (q >= 0.0f) {
        up += q;
        upSum += q * p;
      } else {
        down += -q;
        downSum += -q * p;
      }
    }
    du = (edgeWidth + growth * static_cast<float>(r) * dv) / nU;
  }
  auto merge = [&](float sum, const D3DXVECTOR3& weighted, float& force, D3DXVECTOR3& centre) {
    // Written as a negated comparison so that a sum that is not a number is rejected too. An
    // upright face has no vertical share, and the second check then leaves the totals alone and
    // avoids a division by zero.
    if (!(sum > 0.0f)) return;
    const float f = sum * std::fabs(normal.y);
    const D3DXVECTOR3 at = weighted / sum;
    if (!(f > 0.0f)) return;
    // The centre is a running average weighted by force, so it must be updated before the force. A
    // force of 3 at x = 0 joined by 1 at x = 4 moves the centre to x = 1.
    centre = (force * centre + f * at) / (force + f);
    force += f;
  };
  merge(up, upSum, upForce, upCentre);
  merge(down, downSum, downForce, downCentre);
  return area;
}

void Daz_BuoyBlock::CreateLocalVertexAndIndexBuffer() {
  // The faces do not share vertices, so each can have a flat normal and its own texture
  // coordinates. The indices count over the whole mesh: face f uses vertices 4f to 4f + 3, which
  // are filled in before its normal is taken.
  struct Face {
    int corners[4];
    float uv[4][2];
    DWORD indices[6];
  };
  const Face faces[6] = {
      {{0, 1, 2, 3}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {0, 2, 1, 0, 3, 2}},
      {{4, 5, 6, 7}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {4, 5, 6, 4, 6, 7}},
      {{0, 3, 4, 7}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {10, 9, 8, 10, 11, 9}},
      {{2, 1, 5, 6}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {15, 14, 13, 15, 13, 12}},
      {{1, 0, 4, 5}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {18, 17, 16, 18, 16, 19}},
      {{3, 2, 6, 7}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {23, 22, 21, 23, 21, 20}},
  };
  for (int f = 0; f < 6; ++f) {
    for (int k = 0; k < 4; ++k) {
      _meshPositions[f * 4 + k] = _corners[faces[f].corners[k]];
      _meshUV[f * 4 + k] = D3DXVECTOR2(faces[f].uv[k][0], faces[f].uv[k][1]);
    }
    D3DXVECTOR3 n;
    if (f == 0) {
      n = D3DXVECTOR3(0, 1, 0);
    } else if (f == 1) {
      n = D3DXVECTOR3(0, -1, 0);
    } else {
      // From the face's first triangle, wound as the indices draw it.
      const D3DXVECTOR3& a = _meshPositions[faces[f].indices[0]];
      const D3DXVECTOR3& b = _meshPositions[faces[f].indices[1]];
      const D3DXVECTOR3& c = _meshPositions[faces[f].indices[2]];
      n = Unit(Cross(b - a, c - a));
    }
    for (int k = 0; k < 4; ++k) _meshNormals[f * 4 + k] = n;
    for (int k = 0; k < 6; ++k) _meshIndices[f * 6 + k] = faces[f].indices[k];
  }
  ActivateLocalVertexAndIndexBuffer();
}

void Daz_BuoyBlock::ActivateLocalVertexAndIndexBuffer() {
  // The old buffers are released before the counts change, and the vertices and indices are set
  // before the new buffer is created and streamed.
  Release();
  SetVertexCount(numVerts);
  SetIndexCount(numInds);
  for (int i = 0; i < numVerts; ++i) {
    SetVertexPosition(_meshPositions[i], i);
    SetVertexNormal(_meshNormals[i], i);
    SetVertexTUCoord(0, _meshUV[i], i);
  }
  for (int i = 0; i < numInds; ++i) SetIndex(_meshIndices[i], i);
  if (!CreateVertexBuffer())
    MessageBoxA(nullptr, "the vertexbuffer for the buoy Block could not be created!", "BuoyBlock", MB_OK | MB_ICONERROR);
  _meshBuilt = true;
  StreamVertexData();
}

CHANNEL_PLUGIN_ENTRY(Daz_BuoyBlock, "BuoyBlock", Daz_BuoyBlock::TypeGuid(), HostTypes::ObjectData)
