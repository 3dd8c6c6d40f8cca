/*
 * Proves an outside identity from a signed token. FromKeyFile reads the key file and hands its
 * text to the constructor, which parses the RSA keys and throws on the first unusable one, so a
 * finished verifier holds at least one key. Verify picks the token out of the identity record and
 * Subject does the checking: shape, header, signature, then times, issuer, audience and subject. A
 * token that fails a check yields an empty result, while bad configuration throws KeyFileError.
 */
#include "server/game/SignedTokenVerifier.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

namespace server {

// Owns one OpenSSL key. EVP_PKEY_free accepts null, so a Key whose parsing failed can be destroyed
// as well.
struct SignedTokenVerifier::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

constexpr std::string_view BeginMarker = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view EndMarker = "-----END PUBLIC KEY-----";
constexpr std::size_t MaximumSubjectLength = 256;

// Base64url as tokens carry it (no padding); none for any other character, an impossible length or
// stray bits at the end.
std::optional<std::string> DecodeBase64Url(std::string_view text) {
    // Four characters carry three bytes, and a remainder of two or three carries one or two more.
    // A single leftover character has only 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        std::uint32_t value = 0;
        if (c >= 'A' && c <= 'Z') value = static_cast<std::uint32_t>(c - 'A');
        else if (c >= 'a' && c <= 'z') value = static_cast<std::uint32_t>(c - 'a' + 26);
        else if (c >= '0' && c <= '9') value = static_cast<std::uint32_t>(c - '0' + 52);
        else if (c == '-') value = 62;
        else if (c == '_') value = 63;
        else return std::nullopt;
        // Only the lowest `bits` bits are still waiting to be written. Older ones shift out at the
        // top of the 32-bit buffer, which does no harm because their bytes are already in `out`.
        buffer = (buffer << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, so that one value has one spelling. "TQ" leaves 4 zero bits
    // after the byte "M" and passes; "TR" decodes to the same byte but leaves a 1 and is refused.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

// The JSON object a token part carries; none when it is not one.
std::optional<Json> DecodeObject(std::string_view part) {
    std::optional<std::string> text = DecodeBase64Url(part);
    if (!text) return std::nullopt;
    // With exceptions switched off, malformed JSON comes back as a discarded value, so a broken
    // token is an ordinary refusal and not an error thrown to the caller.
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// A NumericDate claim (seconds since 1970); none when it is missing or not a number.
std::optional<double> NumericDate(const Json& claims, const char* name) {
    auto found = claims.find(name);
    if (found == claims.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// "aud" may be one string or an array of them. In an array one exact match is enough, entries that
// are not strings are passed over, and an empty array matches nothing.
bool NamesAudience(const Json& claims, const std::string& audience) {
    auto found = claims.find("aud");
    if (found == claims.end()) return false;
    if (found->is_string()) return found->get_ref<const std::string&>() == audience;
    if (!found->is_array()) return false;
    return std::any_of(found->begin(), found->end(),
                       [&](const Json& one) { return one.is_string() && one.get_ref<const std::string&>() == audience; });
}

// With an RSA key, EVP's default padding is PKCS #1 v1.5, which together with SHA-256 is what
// RS256 means. A failed allocation or set-up counts as a signature that does not hold; freeing a
// null context is allowed.
bool SignatureHolds(EVP_PKEY* key, std::string_view signedText, const std::string& signature) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool holds =
        context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size()) == 1;
    EVP_MD_CTX_free(context);
    // A refused signature leaves reasons on this thread's error queue; they are not needed.
    ERR_clear_error();
    return holds;
}

}  // namespace

SignedTokenVerifier::SignedTokenVerifier(Provider provider, std::string_view publicKeysPem, std::string audience,
                                         std::string issuer, Clock now, const std::string& source)
    : _provider(provider), _audience(std::move(audience)), _issuer(std::move(issuer)), _now(std::move(now)) {
    // An empty clock means the system's; passing one in lets the time checks run at a chosen
    // moment.
    if (!_now) _now = [] { return std::chrono::system_clock::now(); };
    if (_audience.empty()) throw KeyFileError(fmt::format("{}: the tokens need an audience", source));
    if (_issuer.empty()) throw KeyFileError(fmt::format("{}: the tokens need an issuer", source));
    std::size_t at = 0;
    // Walks the text block by block. Whatever stands outside the markers is skipped, so comments
    // between keys are allowed.
    while ((at = publicKeysPem.find(BeginMarker, at)) != std::string_view::npos) {
        const std::size_t end = publicKeysPem.find(EndMarker, at);
        if (end == std::string_view::npos)
            throw KeyFileError(fmt::format("{}: public key {} has no \"END PUBLIC KEY\" line", source, _keys.size() + 1));
        const std::string_view block = publicKeysPem.substr(at, end + EndMarker.size() - at);
        at = end + EndMarker.size();
        auto key = std::make_unique<Key>();
        // The BIO reads straight from the caller's text without copying it. That text has to last
        // only as long as this constructor, since the parsed key does not refer to it.
        BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
        // The Key owns the parsed result at once, so the throws below release it.
        key->pkey = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        ERR_clear_error();
        // The key is appended only at the end of the pass, so size + 1 is the number of the
        // current block, counted from 1.
        const std::size_t number = _keys.size() + 1;
        if (!key->pkey) throw KeyFileError(fmt::format("{}: public key {} cannot be read", source, number));
        if (!EVP_PKEY_is_a(key->pkey, "RSA"))
            throw KeyFileError(fmt::format("{}: public key {} is not an RSA key", source, number));
        if (EVP_PKEY_get_bits(key->pkey) < MinimumKeyBits)
            throw KeyFileError(fmt::format("{}: public key {} has {} bits, fewer than {}", source, number,
                                           EVP_PKEY_get_bits(key->pkey), MinimumKeyBits));
        _keys.push_back(std::move(key));
    }
    if (_keys.empty()) throw KeyFileError(fmt::format("{} holds no \"BEGIN PUBLIC KEY\" block", source));
}

// Defined here because destroying the unique_ptr elements needs the full Key type, which the
// header only declares.
SignedTokenVerifier::~SignedTokenVerifier() = default;

std::shared_ptr<SignedTokenVerifier> SignedTokenVerifier::FromKeyFile(Provider provider,
                                                                      const SignedTokenSettings& settings, Clock now) {
    const std::string source = "The key file " + settings.KeyFile.string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(settings.KeyFile, error))
        throw KeyFileError(source + " is not there or not a file");
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const std::uintmax_t size = std::filesystem::file_size(settings.KeyFile, error);
    if (error || size > MaximumKeyFileBytes)
        throw KeyFileError(fmt::format("{} is larger than {} bytes or cannot be read", source, MaximumKeyFileBytes));
    std::ifstream in(settings.KeyFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail state without end-of-file, and is reported here instead of as a
    // file without keys.
    if (!in && !in.eof()) throw KeyFileError(source + " cannot be read");
    return std::make_shared<SignedTokenVerifier>(provider, text, settings.Audience, settings.Issuer, std::move(now),
                                                 source);
}

std::optional<VerifiedIdentity> SignedTokenVerifier::Verify(const Json& identity) {
    if (!identity.is_object()) return std::nullopt;
    auto token = identity.find(_provider == Provider::Google ? "idToken" : "tokenString");
    if (token == identity.end() || !token->is_string()) return std::nullopt;
    std::optional<std::string> subject = Subject(token->get_ref<const std::string&>());
    if (!subject) return std::nullopt;
    // For Google the second field stays empty; the Facebook path fills it with the confirmed user
    // id.
    if (_provider == Provider::Google) return VerifiedIdentity{*subject, ""};
    // The user id the client shows must be the one the token was made for.
    auto userId = identity.find("userId");
    if (userId == identity.end() || !userId->is_string() || userId->get_ref<const std::string&>() != *subject)
        return std::nullopt;
    return VerifiedIdentity{*subject, *subject};
}

std::optional<std::string> SignedTokenVerifier::Subject(std::string_view token) const {
    if (token.empty() || token.size() > MaximumTokenBytes) return std::nullopt;
    const std::size_t firstDot = token.find('.');
    // A token is exactly three parts, "header.claims.signature". Without a first dot the second
    // counts as missing too, and a third dot is refused below.
    const std::size_t secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
        return std::nullopt;
    // A missing "alg" reads as null and so differs from "RS256". "crit" lists extensions the
    // receiver must understand; none are handled here, so its presence refuses the token.
    const std::optional<Json> header = DecodeObject(token.substr(0, firstDot));
    // The algorithm is fixed here, never taken from the token: "none" and HMAC tokens prove nothing.
    if (!header || header->value("alg", Json()) != Json("RS256") || header->contains("crit")) return std::nullopt;
    const std::optional<std::string> signature = DecodeBase64Url(token.substr(secondDot + 1));
    if (!signature || signature->empty()) return std::nullopt;
    // The signature covers the first two parts as encoded, with the dot between them, so the
    // received text is checked and not a decoded or rewritten form.
    const std::string_view signedText = token.substr(0, secondDot);
    // A "kid" is not trusted to pick the key: every configured key is tried.
    const bool signedByOurs = std::any_of(_keys.begin(), _keys.end(), [&](const std::unique_ptr<Key>& key) {
        return SignatureHolds(key->pkey, signedText, *signature);
    });
    if (!signedByOurs) return std::nullopt;

    // The claims are decoded only after a key has confirmed the signature, so unsigned content is
    // never interpreted.
    const std::optional<Json> claims = DecodeObject(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!claims) return std::nullopt;
    const double now = std::chrono::duration<double>(_now().time_since_epoch()).count();
    // "exp" is required. With an "exp" of 1000 and 60 seconds of leeway, the token still passes at
    // 1060 and fails after it.
    const std::optional<double> expires = NumericDate(*claims, "exp");
    if (!expires || now > *expires + static_cast<double>(LeewaySeconds)) return std::nullopt;
    // "nbf" may be absent, but one that is present must be a number. A value of 1000 lets the
    // token through from 940 on.
    if (claims->contains("nbf")) {
        const std::optional<double> notBefore = NumericDate(*claims, "nbf");
        if (!notBefore || now + static_cast<double>(LeewaySeconds) < *notBefore) return std::nullopt;
    }
    auto issuer = claims->find("iss");
    if (issuer == claims->end() || !issuer->is_string() || issuer->get_ref<const std::string&>() != _issuer)
        return std::nullopt;
    if (!NamesAudience(*claims, _audience)) return std::nullopt;
    auto subject = claims->find("sub");
    if (subject == claims->end() || !subject->is_string()) return std::nullopt;
    // The subject becomes the identity, so it must be 1 to 256 bytes without control characters.
    // The cast to unsigned matters where char is signed: UTF-8 bytes from 0x80 up would otherwise
    // be negative and count as below 0x20.
    const std::string& text = subject->get_ref<const std::string&>();
    if (text.empty() || text.size() > MaximumSubjectLength ||
        std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return std::nullopt;
    return text;
}

}  // namespace server
