// Placeholder until this library's first classes land.
namespace calib3_module_resources {
int placeholder = 0;
}
