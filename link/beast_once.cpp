// The one compilation of Boost.Beast and Boost.Asio in a build: with their separate-
// compilation macros defined (by the beast_compiled library, for every file that links
// it) their headers only declare, and these two includes hold the definitions.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
