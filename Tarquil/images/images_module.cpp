// Placeholder until this library's first classes land.
namespace calib3_module_images {
int placeholder = 0;
}
