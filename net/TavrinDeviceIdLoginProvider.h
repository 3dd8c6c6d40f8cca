#pragma once
// Login with the device's stable unique identifier.

#include <string>

#include "net/TavrinLoginProvider.h"

// "DeviceId": {"provider":"deviceId","deviceUniqueId"}.
class TavrinDeviceIdLoginProvider : public TavrinLoginProvider {
public:
    // Sends `deviceUniqueId`, the platform's identifier of this device.
    explicit TavrinDeviceIdLoginProvider(std::string deviceUniqueId) : _deviceUniqueId(std::move(deviceUniqueId)) {}

    std::string Name() const override { return "DeviceId"; }
    // The identifier this provider sends.
    const std::string& GetDeviceUniqueId() const { return _deviceUniqueId; }

protected:
    base::Task<Json> GetIdentity() override {
        Json identity = Json::object();
        identity["provider"] = "deviceId";
        identity["deviceUniqueId"] = _deviceUniqueId;
        co_return identity;
    }

private:
    std::string _deviceUniqueId;
};
