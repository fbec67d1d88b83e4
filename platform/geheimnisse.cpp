/*
 * Stores, reads and deletes secrets through libsecret's blocking calls, behind a replaceable
 * Ablage. Each operation finds its entry by the same schema and the pair "app" and "schluessel",
 * so what schreibe stores is what lese and loesche find. ablage() creates the default store on
 * first use and keeps it in one static pointer, which setzeAblage replaces.
 */
#include "platform/geheimnisse.h"

#include <libsecret/secret.h>

#include <string>

namespace vqx::geheimnisse {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "vqx.Einstellung";
        // With this flag libsecret matches the schema name too, so a changed name would no longer
        // find entries already stored.
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0].name = "app";
        x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        x.attributes[1].name = "schluessel";
        x.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return x;
    }();
    return &s;
}

class SecretService final : public Ablage {
  public:
    bool lese(std::string_view app, std::string_view schluessel,
              std::optional<std::string>& wert) override {
        // The C interface needs NUL-terminated text, which a string_view does not promise.
        const std::string a(app), k(schluessel);
        GError* fehler = nullptr;
        gchar* pw = secret_password_lookup_sync(schema(), nullptr, &fehler, "app", a.c_str(),
                                                "schluessel", k.c_str(), nullptr);
        if (fehler) {
            g_error_free(fehler);
            if (pw) secret_password_free(pw);
            return false;
        }
        // No error and no password means that nothing is stored: the result is true with an empty
        // wert. On an error wert keeps its old content.
        wert.reset();
        if (pw) {
            wert = std::string(pw);
            secret_password_free(pw);
        }
        return true;
    }

    bool schreibe(std::string_view app, std::string_view schluessel,
                  std::string_view wert) override {
        const std::string a(app), k(schluessel), w(wert);
        const std::string bezeichnung = a + " " + k;
        GError* fehler = nullptr;
        const gboolean ok = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, bezeichnung.c_str(), w.c_str(), nullptr, &fehler,
            "app", a.c_str(), "schluessel", k.c_str(), nullptr);
        if (fehler) g_error_free(fehler);
        return ok && !fehler;
    }

    bool loesche(std::string_view app, std::string_view schluessel) override {
        const std::string a(app), k(schluessel);
        GError* fehler = nullptr;
        // The call's own result only tells whether something was removed, so success is judged by
        // the error alone.
        secret_password_clear_sync(schema(), nullptr, &fehler, "app", a.c_str(), "schluessel",
                                   k.c_str(), nullptr);
        if (fehler) {
            g_error_free(fehler);
            return false;
        }
        return true;
    }
};

std::unique_ptr<Ablage>& installiert() {
    static std::unique_ptr<Ablage> a;
    return a;
}

}  // namespace

Ablage& ablage() {
    auto& a = installiert();
    if (!a) a = std::make_unique<SecretService>();
    return *a;
}

// Destroys the previous store, so references obtained from ablage() before this call must not be
// used afterwards.
void setzeAblage(std::unique_ptr<Ablage> neu) { installiert() = std::move(neu); }

}  // namespace vqx::geheimnisse
