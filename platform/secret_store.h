// The desktop's secret store: the freedesktop Secret Service (GNOME Keyring, KWallet) on the
// session bus, through libsecret. A build without libsecret has no store: SecretStoreAvailable()
// is always false and the other routines do nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qitong::platform {

// One secret of the program. Its item in the store carries the attributes
// application = "qitong-disk", account = `account` and kind = `kind` (UTF-8 there; code page 936
// here); storing under the same three replaces the old secret.
struct SecretKey {
  std::string_view account;  // the service account the secret belongs to
  std::string_view kind;     // "password", "cookie"
};

// True when the program was built with libsecret.
bool SecretStoreBuiltIn();

// True when a secret store can be asked: DBUS_SESSION_BUS_ADDRESS is set, the session bus
// answers, and the name org.freedesktop.secrets has an owner on it (a bus that merely could start
// one does not count). A store that failed to answer in time earlier in this process counts as
// absent from then on. Never waits longer than about a second.
bool SecretStoreAvailable();

// Every routine below checks SecretStoreAvailable() itself and gives up (false / nullopt) without
// one. A call waits at most a few seconds (kSecretCallSeconds), an unlock prompt of the desktop
// included: a call not finished by then is cancelled and fails. Values are code page 936 texts,
// kept as UTF-8 in the store. All routines are thread-safe, never throw, and never log a value.
inline constexpr int kSecretCallSeconds = 5;

// Stores `value` under `key`. False (nothing stored) without a store, when the store refused or
// did not answer in time, or when `value` would not come back byte for byte (a zero byte, or
// bytes without a UTF-8 form).
bool StoreSecret(const SecretKey& key, std::string_view value);

// The value stored under `key`; nullopt when there is none or the store cannot be asked.
std::optional<std::string> LookupSecret(const SecretKey& key);

// Removes the secret under `key`. True when none is left (also when there was none).
bool RemoveSecret(const SecretKey& key);

// Overwrites the bytes of `text` with zeros and empties it, so that a secret held in it does not
// linger in freed memory.
void WipeText(std::string& text);

}  // namespace qitong::platform
