// tarnwatch-status entry (placeholder).
int main()
{
    return 0;
}
