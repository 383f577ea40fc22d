// The desktop's secret store through libsecret, every call bounded in time.
#include "platform/secret_store.h"

#include <atomic>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/secure_memory.h"

#ifdef QITONG_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace qitong::platform {

void WipeText(std::string& text) {
  if (!text.empty()) SecureZero(text.data(), text.size());
  text.clear();
}

#ifndef QITONG_HAVE_LIBSECRET

bool SecretStoreBuiltIn() { return false; }
bool SecretStoreAvailable() { return false; }
bool StoreSecret(const SecretKey&, std::string_view) { return false; }
std::optional<std::string> LookupSecret(const SecretKey&) { return std::nullopt; }
bool RemoveSecret(const SecretKey&) { return false; }

#else

namespace {

// How long the session bus may take to connect and to say whether the store runs.
constexpr unsigned kBusMilliseconds = 1000;
constexpr const char* kApplication = "qitong-disk";

// Set when a call had to be cancelled: a store that hangs is not asked again by this process.
std::atomic<bool> storeUnresponsive{false};

const SecretSchema* ItemSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.qitong-disk.Secret";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Runs one asynchronous GLib call to its end on a private main context of the calling thread, so
// that it neither needs nor disturbs a main loop of the program. `start(cancellable, callback,
// data)` begins the call; `finish(result)` reads its outcome (true: success). At `milliseconds`
// the call is cancelled (an unlock prompt of the desktop is dismissed); one that has still not
// ended a second later is left behind: its small state is never freed, and nothing else refers
// to the caller. Either way the store counts as unresponsive from then on.
template <typename Start, typename Finish>
bool RunBoundedCall(unsigned milliseconds, Start start, Finish finish) {
  struct State {
    bool finished = false;
    bool late = false;
    GAsyncResult* result = nullptr;
  };
  auto* state = new State;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();

  start(
      cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        s->result = G_ASYNC_RESULT(g_object_ref(result));
        s->finished = true;
      },
      state);

  GSource* deadline = g_timeout_source_new(milliseconds);
  g_source_set_callback(
      deadline,
      [](gpointer data) -> gboolean {
        g_cancellable_cancel(G_CANCELLABLE(data));
        return G_SOURCE_REMOVE;
      },
      cancellable, nullptr);
  g_source_attach(deadline, context);
  GSource* giveUp = g_timeout_source_new(milliseconds + 1000);
  g_source_set_callback(
      giveUp,
      [](gpointer data) -> gboolean {
        static_cast<State*>(data)->late = true;
        return G_SOURCE_REMOVE;
      },
      state, nullptr);
  g_source_attach(giveUp, context);

  while (!state->finished && !state->late) g_main_context_iteration(context, TRUE);
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_source_destroy(giveUp);
  g_source_unref(giveUp);

  bool ok = false;
  if (state->finished) {
    ok = finish(state->result);
    g_object_unref(state->result);
    delete state;
  }
  if (g_cancellable_is_cancelled(cancellable)) {
    storeUnresponsive = true;
    ok = false;
  }
  g_main_context_pop_thread_default(context);
  g_object_unref(cancellable);
  g_main_context_unref(context);
  return ok;
}

// An error of a finished call, dropped: what went wrong is not reported further (the callers
// fall back to the configuration file), and its message could hold nothing useful to a user.
bool NoError(GError* error) {
  if (error == nullptr) return true;
  g_error_free(error);
  return false;
}

// The attribute texts of an item: the store keeps UTF-8.
struct ItemAttributes {
  explicit ItemAttributes(const SecretKey& key)
      : account(Cp936ToUtf8(key.account)), kind(key.kind) {}
  std::string account;
  std::string kind;
};

}  // namespace

bool SecretStoreBuiltIn() { return true; }

bool SecretStoreAvailable() {
  if (storeUnresponsive) return false;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return false;

  GDBusConnection* bus = nullptr;
  const bool connected = RunBoundedCall(
      kBusMilliseconds,
      [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
      },
      [&bus](GAsyncResult* result) {
        GError* error = nullptr;
        bus = g_bus_get_finish(result, &error);
        return NoError(error) && bus != nullptr;
      });
  if (!connected) {
    if (bus != nullptr) g_object_unref(bus);
    return false;
  }
  // The shared connection ends the process when the bus goes away, unless told otherwise; the
  // program outlives a desktop's session bus.
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  gboolean owned = FALSE;
  const bool asked = RunBoundedCall(
      kBusMilliseconds,
      [bus](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", "org.freedesktop.secrets"),
                               G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               static_cast<int>(kBusMilliseconds), cancellable, done, data);
      },
      [bus, &owned](GAsyncResult* result) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
        if (!NoError(error) || reply == nullptr) return false;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return true;
      });
  g_object_unref(bus);
  return asked && owned;
}

bool StoreSecret(const SecretKey& key, std::string_view value) {
  if (value.find('\0') != std::string_view::npos) return false;
  std::string text = Cp936ToUtf8(value);
  std::string back = Utf8ToCp936(text);
  const bool survives = back == value;
  WipeText(back);
  if (!survives || !SecretStoreAvailable()) {
    WipeText(text);
    return false;
  }
  const ItemAttributes attributes(key);
  const std::string label = "栖桐云盘 (qitong-disk): " + attributes.kind + ", " + attributes.account;
  const bool stored = RunBoundedCall(
      kSecretCallSeconds * 1000u,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_store(ItemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                              cancellable, done, data, "application", kApplication, "account",
                              attributes.account.c_str(), "kind", attributes.kind.c_str(), nullptr);
      },
      [](GAsyncResult* result) {
        GError* error = nullptr;
        const gboolean ok = secret_password_store_finish(result, &error);
        return NoError(error) && ok;
      });
  WipeText(text);
  return stored;
}

std::optional<std::string> LookupSecret(const SecretKey& key) {
  if (!SecretStoreAvailable()) return std::nullopt;
  const ItemAttributes attributes(key);
  std::optional<std::string> value;
  RunBoundedCall(
      kSecretCallSeconds * 1000u,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_lookup(ItemSchema(), cancellable, done, data, "application", kApplication,
                               "account", attributes.account.c_str(), "kind",
                               attributes.kind.c_str(), nullptr);
      },
      [&value](GAsyncResult* result) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_finish(result, &error);
        if (found != nullptr) {
          value = Utf8ToCp936(found);
          secret_password_free(found);  // overwrites the text before freeing it
        }
        return NoError(error);
      });
  return value;
}

bool RemoveSecret(const SecretKey& key) {
  if (!SecretStoreAvailable()) return false;
  const ItemAttributes attributes(key);
  return RunBoundedCall(
      kSecretCallSeconds * 1000u,
      [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_clear(ItemSchema(), cancellable, done, data, "application", kApplication,
                              "account", attributes.account.c_str(), "kind",
                              attributes.kind.c_str(), nullptr);
      },
      [](GAsyncResult* result) {
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);  // false with no error: there was none
        return NoError(error);
      });
}

#endif

}  // namespace qitong::platform
