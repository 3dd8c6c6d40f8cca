/*
 * Keeps secrets in the desktop keyring through libsecret's blocking calls, or, in a build without
 * libsecret, reports itself unavailable and throws from the storage methods. IsAvailable asks the
 * session bus whether the service is running or can be started, so a caller can choose this store
 * before using it. Get, Set and Delete check the key first and then find the item by the one
 * schema and its "key" attribute, so the three must keep passing the same pair. libsecret failures
 * go through Fail, which turns the GError into an exception.
 */
#include "platform/SecretServiceCredentialStore.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Exceptions.h"

#ifdef LETTRIX_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace platform {

#ifdef LETTRIX_HAVE_LIBSECRET

namespace {

constexpr const char* ServiceName = "org.freedesktop.secrets";
// Applies to each bus call separately, so the two queries in IsAvailable can take up to 4 seconds
// together.
constexpr int BusTimeoutMs = 2000;

// The schema is static because callers receive a pointer to it. Its name and attribute are part of
// how stored items are matched, so changing either would leave existing items unfound.
const SecretSchema* Schema() {
    // The attribute list ends at the first unnamed entry; the zeroed rest of the struct is libsecret's.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.lettrix.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// A failure message from libsecret; it names the operation, never the secret.
[[noreturn]] void Fail(const char* what, GError* error) {
    // Takes ownership of `error`: its text is copied into the message before it is freed, and the
    // throw comes last so nothing leaks. A null error gives the bare sentence.
    std::string message = std::string("The secret store could not ") + what;
    if (error) {
        message += std::string(": ") + error->message;
        g_error_free(error);
    }
    throw base::Exception(message);
}

bool SessionBusAddressKnown() {
    // Without either of these GLib would try to autolaunch a bus, which we never want.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no bus instead of
    // throwing.
    return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

// Makes one call to the bus daemon itself. On true the caller owns `*reply` and must unref it; on
// false it is null and the error is dropped, so a failed query counts as "no". A floating
// `arguments` value is consumed by the call.
bool BusNameCall(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* replyType,
                 GVariant** reply) {
    GError* error = nullptr;
    *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE, BusTimeoutMs, nullptr,
                                         &error);
    if (error) g_error_free(error);
    return *reply != nullptr;
}

}  // namespace

bool SecretServiceCredentialStore::IsAvailable() {
    if (!SessionBusAddressKnown()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    bool available = false;
    GVariant* reply = nullptr;
    if (BusNameCall(bus, "NameHasOwner", g_variant_new("(s)", ServiceName), G_VARIANT_TYPE("(b)"), &reply)) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        available = owned;
    }
    // A service that is not running yet can still be started on demand by the bus, so being
    // activatable is enough.
    if (!available && BusNameCall(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), &reply)) {
        GVariantIter* names = nullptr;
        const gchar* name = nullptr;
        // "&s" lends each name from the reply without copying, so leaving the loop early frees
        // nothing, but the reply must outlive the iteration.
        g_variant_get(reply, "(as)", &names);
        while (!available && g_variant_iter_loop(names, "&s", &name)) available = g_strcmp0(name, ServiceName) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    // Drops only this function's reference; GLib shares the session connection within the process.
    g_object_unref(bus);
    return available;
}

std::optional<std::string> SecretServiceCredentialStore::Get(const std::string& key) {
    CheckCredentialKey(key);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
    // A null result has two meanings, so the error is tested first: with an error the lookup
    // failed, without one no item has this key. A stored empty secret comes back as an empty
    // string, not nullopt.
    if (error) Fail("be read", error);
    if (!secret) return std::nullopt;
    std::string result(secret);
    secret_password_free(secret);
    return result;
}

void SecretServiceCredentialStore::Set(const std::string& key, const std::string& secret) {
    CheckCredentialKey(key);
    // libsecret takes the secret as a C string, so "ab\0cd" would be stored as "ab" without this
    // check.
    if (secret.find('\0') != std::string::npos) throw base::ArgumentException("A secret cannot hold a NUL character");
    if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr))
        throw base::ArgumentException("A secret must be UTF-8 text");
    GError* error = nullptr;
    const std::string label = "Lettrix " + key;
    if (!secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                                    "key", key.c_str(), nullptr))
        Fail("keep a secret", error);
}

void SecretServiceCredentialStore::Delete(const std::string& key) {
    CheckCredentialKey(key);
    GError* error = nullptr;
    // The boolean result is ignored because it is also false when nothing matched; only `error`
    // marks a failure, so deleting an absent key succeeds quietly.
    secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) Fail("remove a secret", error);
}

#else

bool SecretServiceCredentialStore::IsAvailable() { return false; }

std::optional<std::string> SecretServiceCredentialStore::Get(const std::string&) {
    throw base::NotSupportedException("This build has no Secret Service support");
}

void SecretServiceCredentialStore::Set(const std::string&, const std::string&) {
    throw base::NotSupportedException("This build has no Secret Service support");
}

void SecretServiceCredentialStore::Delete(const std::string&) {
    throw base::NotSupportedException("This build has no Secret Service support");
}

#endif

}  // namespace platform
