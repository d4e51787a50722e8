/* Reads a comparison file with fscanf and the record format and prints each record's ten values
 * as the bits they hold, in hexadecimal, one record a line; then "end" and fscanf's last result.
 * The truth for the Python module's arrays. usage: scan_bits FILE */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    int integers[7];
    float reals[3];
    FILE* file;
    int got;
    if (argc != 2 || (file = fopen(argv[1], "r")) == NULL) {
        fprintf(stderr, "usage: scan_bits FILE\n");
        return 2;
    }
    while ((got = fscanf(file, "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n",
                         &integers[0], &integers[1], &integers[2], &integers[3], &integers[4],
                         &integers[5], &integers[6], &reals[0], &reals[1], &reals[2])) == 10) {
        unsigned bits;
        int k;
        for (k = 0; k < 7; ++k) {
            memcpy(&bits, &integers[k], sizeof bits);
            printf("%s%08x", k == 0 ? "" : " ", bits);
        }
        for (k = 0; k < 3; ++k) {
            memcpy(&bits, &reals[k], sizeof bits);
            printf(" %08x", bits);
        }
        printf("\n");
    }
    printf("end %d\n", got);
    fclose(file);
    return 0;
}
