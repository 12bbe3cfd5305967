// Process entry. Replaced by the platform shell.
int main() { return 0; }
