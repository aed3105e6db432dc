/*
 * Gives a scene access to lamp devices through a value channel. GetFloat looks up the
 * Daz_LampStatus channel of the scene on each call, initializes it and runs the current mode; the
 * result is both stored and returned. The modes and their links are declared in InitializeModes,
 * and the link numbers used in GetFloat and ReadDeviceData follow the order of declaration there.
 * ReadDeviceData also writes to the linked children.
 */
#include "Daz_VovEzada.h"

#include "Daz_LampStatus.h"

namespace {
// What Get Device Data returns when a step fails; a complete read returns 0.
constexpr float kFailed = 105.0f;
}

Daz_VovEzada::Daz_VovEzada() {
  SetChannelName("VovEzada");
  SetNamePrefix("PAC_");
  SetCurrentMode(GetDeviceCount);
}

// Links count from 0 within each mode: in Get Device Data, Device ID is 0 and Device Path is 7.
// Moving or inserting a link means changing the numbers in the code that reads it.
void Daz_VovEzada::InitializeModes() {
  InitMode(GetDeviceCount);
  AddMode(GetDeviceCount, "Get Device Count", "Get Device Count");
  InitMode(GetDeviceData);
  CreateValueLink("Device ID", 1);
  CreateValueLink("Vendor ID", 0);
  CreateValueLink("Product ID", 0);
  CreateValueLink("Version Number", 0);
  CreateStringLink("Vendor Name", 0);
  CreateStringLink("Product Name", 0);
  CreateStringLink("Serial Number", 0);
  CreateStringLink("Device Path", 0);
  AddMode(GetDeviceData, "Get Device Data", "Get Device Data");
  InitMode(SetLedState);
  CreateValueLink("Device ID", 1);
  CreateValueLink("0 <= LED < 16", 1);
  CreateValueLink("ON/OFF", 1);
  AddMode(SetLedState, "Set LED State", "Set LED State");
  InitMode(GetLedState);
  CreateValueLink("Device ID", 1);
  CreateValueLink("0 <= LED < 16", 0);
  AddMode(GetLedState, "Get LED State", "Get LED State");
}

void Daz_VovEzada::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Text, list); }

// Null without an engine, without such a channel in the scene, or when its base type doesn't
// match; the last check has to come before the static_cast.
Daz_LampStatus* Daz_VovEzada::Service() {
  EngineInterface* engine = GetEngine();
  R3o_Channel* found = engine ? engine->FindSceneChannel(Daz_LampStatus::TypeGuid()) : nullptr;
  if (!found || !ChannelBaseGuidMatch(found, Daz_LampStatus::TypeGuid())) return nullptr;
  return static_cast<Daz_LampStatus*>(found);
}

float Daz_VovEzada::Fail(const char* text) {
  ShowDebugMessage(GetPrefixedMessage(text).c_str(), 1);
  return kFailed;
}

// Stops at the first failure, and what was written before it stays: if the product name can't be
// set, links 1 to 4 already hold the new device's data while 6 and 7 are untouched.
float Daz_VovEzada::ReadDeviceData(Daz_LampStatus& service) {
  int device = 0;
  if (!CE_GetValue(device, 0u)) return Fail("DeviceID");
  DeviceData data;
  if (!service.GetDeviceData(device, data)) return Fail("GetDeviceData() failed");
  if (!CE_SetValue(data.vendorId, 1)) return Fail("VendorID");
  if (!CE_SetValue(data.productId, 2)) return Fail("ProductID");
  if (!CE_SetValue(data.versionNumber, 3)) return Fail("VersionNumber");
  if (!CE_SetString(data.vendorName, 4)) return Fail("VendorName");
  if (!CE_SetString(data.productName, 5)) return Fail("ProductName");
  if (!CE_SetString(data.serialNumber, 6)) return Fail("SerialNumber");
  if (!CE_SetString(data.devicePath, 7)) return Fail("DevicePath");
  return 0.0f;
}

float Daz_VovEzada::GetFloat() {
  float value = 0.0f;
  if (Daz_LampStatus* service = Service()) {
    service->Initialize();
    // True when the first links children are all there; the LED modes do nothing and give 0
    // otherwise.
    auto linked = [&](int links) {
      for (int i = 0; i < links; ++i)
        if (!GetChild(i)) return false;
      return true;
    };
    int device = 0, led = 0;
    switch (GetCurrentMode()) {
      case GetDeviceCount:
        value = static_cast<float>(service->GetDeviceCount());
        break;
      case GetDeviceData:
        value = ReadDeviceData(*service);
        break;
      case SetLedState:
        if (linked(3) && CE_GetValue(device, 0u) && CE_GetValue(led, 1u)) {
          bool on = false;
          CE_GetValue(on, 2);
          // Reports whether the service accepted the change, not the LED's state: switching an LED
          // off successfully gives 1.
          value = service->SetLedState(device, static_cast<unsigned>(led), on) ? 1.0f : 0.0f;
        }
        break;
      case GetLedState:
        if (linked(2) && CE_GetValue(device, 0u) && CE_GetValue(led, 1u))
          value = service->GetLedState(device, static_cast<unsigned>(led)) ? 1.0f : 0.0f;
        break;
    }
  }
  // Also reached without a service, so the stored value then becomes 0 and no earlier result
  // lingers.
  SetFloat(value);
  return value;
}

CHANNEL_PLUGIN_ENTRY(Daz_VovEzada, "VovEzada", Daz_VovEzada::TypeGuid(), HostTypes::Value)
