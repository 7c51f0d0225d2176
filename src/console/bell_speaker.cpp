// Filled in by the terminal work.
