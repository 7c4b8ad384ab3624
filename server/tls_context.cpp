// Reading the certificate and key into a fresh context: connections already open keep the
// context they were made with (OpenSSL counts its users), new ones take the latest.
#include "server/tls_context.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace server {

std::shared_ptr<boost::asio::ssl::context> load_tls_context(const std::string& cert_file,
                                                            const std::string& key_file, std::string& why) {
    namespace ssl = boost::asio::ssl;
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_server);
    boost::system::error_code ec;
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                     ec);
    // An idle connection (a match between turns) gives its TLS buffers back: some 30 kB of
    // the server's memory a connection.
    SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    tls->use_certificate_chain_file(cert_file, ec);
    if (ec) {
        why = "cannot read the certificate " + cert_file + ": " + ec.message();
        return nullptr;
    }
    // A renewal that replaced one file but not yet the other is caught here, not by clients.
    tls->use_private_key_file(key_file, ssl::context::pem, ec);
    if (ec && ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) {
        why = "the key " + key_file + " is not the key of the certificate " + cert_file;
        return nullptr;
    }
    if (ec) {
        why = "cannot read the key " + key_file + ": " + ec.message();
        return nullptr;
    }
    return tls;
}

}  // namespace server
