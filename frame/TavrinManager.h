#pragma once
// Base of the managers the application object owns.

class TavrinApplication;

// A manager created by the application's factory operations; it keeps the application it serves.
class TavrinManager {
public:
    explicit TavrinManager(TavrinApplication& application) : _application(application) {}
    virtual ~TavrinManager() = default;
    TavrinManager(const TavrinManager&) = delete;
    TavrinManager& operator=(const TavrinManager&) = delete;

    // The application this manager belongs to.
    TavrinApplication& Application() const { return _application; }

private:
    TavrinApplication& _application;
};
