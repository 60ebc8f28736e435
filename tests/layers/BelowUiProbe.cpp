// Linked with every library below ui and nothing else, for scripts/check-links
// to read what the linker made it need.
int main()
{
    return 0;
}
