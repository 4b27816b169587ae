/*
 * Maps curve numbers to a table giving each supported curve's key length and its key, signature
 * and ECIES functions. Lookups give null, zero or an error code for any other number.
 */
#include "crypto/ECC.h"

#include "crypto/ECIES.h"
#include "crypto/Ed25519.h"
#include "crypto/Ed511187.h"

namespace juv {
namespace {

constexpr ECCCurve kCurves[] = {
    {kEd25519KeySize, Ed25519_GenerateKeyPair, Ed25519_Sign, Ed25519_Verify, ECIES25519_Encrypt, ECIES25519_Decrypt},
    {kEd511187KeySize, Ed511187_GenerateKeyPair, Ed511187_Sign, Ed511187_Verify, ECIES511187_Encrypt,
     ECIES511187_Decrypt},
};

}  // namespace

const ECCCurve* ECCCurveOf(int32_t curve) {
    // The curve number is used directly as the array index, so each accepted constant must equal
    // its entry's position in kCurves.
    return curve == kECCCurveEd25519 || curve == kECCCurveEd511187 ? &kCurves[curve] : nullptr;
}

uint32_t ECCKeyLength(int32_t curve) {
    const ECCCurve* entry = ECCCurveOf(curve);
    return entry != nullptr ? entry->keyLength : 0;
}

const ECCCurve* ECCStartOperation(int32_t curve, int32_t& error) {
    const ECCCurve* entry = ECCCurveOf(curve);
    error = entry != nullptr ? 0 : kECCUnknownCurve;
    return entry;
}

}  // namespace juv
