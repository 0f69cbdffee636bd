// Temporary entry point until the window loop lands.
int main() { return 0; }
