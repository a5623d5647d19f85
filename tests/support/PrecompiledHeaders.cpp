// Holds the test programs' precompiled headers; it runs nothing.
int main()
{
    return 0;
}
