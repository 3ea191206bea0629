// lumacore64 is the whole static core (linked in as a whole archive) around this file; only the
// functions marked LW_API leave the library.
