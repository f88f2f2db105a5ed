/*
 * Turns the command-line arguments into Options, starting from the defaults in Options. It stops
 * at the first unknown flag or bad value and returns a failure message, which main prints with
 * usageText. A flag given twice keeps its last value.
 */
#include "options.h"

#include <charconv>

namespace zix::preview {

const char* const usageText =
        "Utilisation : sidekar-preview [--port N] [--catalog FICHIER] [--data DOSSIER] [--quiet]\n"
        "  --port N            port sur 127.0.0.1 (8787 par défaut, 0 = choisi par le système)\n"
        "  --catalog FICHIER   catalogue CSV/TSV (colonnes id, title, artist) ou JSON\n"
        "  --data DOSSIER      conserve les événements et les demandes dans ce dossier\n"
        "  --quiet             sans journal des requêtes\n";

Checked<Options> parseOptions(const std::vector<std::string>& args) {
    using Result = Checked<Options>;
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the next argument by advancing i, so the loop's own ++i skips it. Returns null
        // when the flag is the last argument.
        const auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--port") {
            const std::string* text = value();
            int port = -1;
            // The whole text must parse. "80x" fails because ptr stops at 'x'. "-1" parses but
            // fails the range check. An empty text leaves port at -1, so it fails the range check
            // too.
            if (!text ||
                std::from_chars(text->data(), text->data() + text->size(), port).ptr !=
                        text->data() + text->size() ||
                port < 0 || port > 65535) {
                return Result::failure("--port attend un nombre de 0 à 65535");
            }
            options.port = port;
        } else if (arg == "--catalog" || arg == "--data") {
            const std::string* text = value();
            if (!text || text->empty()) {
                return Result::failure(arg + " attend un chemin");
            }
            (arg == "--catalog" ? options.catalogFile : options.dataDir) = *text;
        } else {
            return Result::failure("option inconnue : " + arg);
        }
    }
    // An empty error marks success.
    return {options, {}};
}

}  // namespace zix::preview
